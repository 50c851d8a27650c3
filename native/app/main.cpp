/*
 * Starts the application and returns run's status as the process's own.
 */
#include "app/run.h"

int main() { return tl::app::run(); }
