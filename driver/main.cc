/*
 * Hands the command line and standard streams to weavasm::run.
 */
#include <cstdio>

#include "driver/run.h"

int main(int argc, char** argv) { return weavasm::run(argc, argv, stdout, stderr); }
