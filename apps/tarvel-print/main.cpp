// tarvel-print: prints POU sources through the print module into one document.
#include "apps/tarvel-print/program.h"

int main(int argc, char** argv) { return tarvel::print::RunTarvelPrint(argc, argv, nullptr); }
