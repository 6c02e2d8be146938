// JSON output of the ata-tool subcommands.
#pragma once

#include <cstdio>

// Writes `text` as a JSON string, quotes included.  The quote and the backslash are escaped
// with a backslash, control characters and DEL as \u00XX.  Well-formed UTF-8 passes as it
// stands, except that a surrogate written as a three-octet sequence (as UCS-2 surrogate
// pairs convert) becomes its \uXXXX escape, so that a pair reads back as its character.  An
// octet that begins no well-formed sequence stands for the character of its value (\u00XX).
void print_json_string(FILE *out, const char *text);
