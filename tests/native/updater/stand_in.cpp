// The session tests' stand-in service, built into this test executable too.
#include "session/stand_in.cpp"  // NOLINT(bugprone-suspicious-include)
