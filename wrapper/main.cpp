// Vantrel: the starter program of an exported disc (see Vantrel.h).

#include "wrapper/Vantrel.h"

int main(int argc, char** argv)
{
    return vantrel::WinMain(argc, argv);
}
