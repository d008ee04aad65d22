#pragma once

/// The program's entry point: brings up the shell, loads the main window and runs the event loop.
int startApplication(int& argc, char** argv);
