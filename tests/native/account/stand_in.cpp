// The session tests' stand-in service and application handle, built into
// this test executable too (one implementation for both folders).
#include "session/stand_in.cpp"  // NOLINT(bugprone-suspicious-include)
