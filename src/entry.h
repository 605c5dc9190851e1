// The program as main() runs it: options, SDL, the show; the status main() returns. In the show
// library, so that a test can run the start-up in a child process with a failure injected.
#pragma once

int quillimarMain(int argc, char** argv);
