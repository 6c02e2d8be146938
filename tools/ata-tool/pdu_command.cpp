#include "commands.h"

int pdu_command(int, char **, FILE *, FILE *err) {
    std::fprintf(err, "ata-tool pdu: not built yet\n");
    return 2;
}
