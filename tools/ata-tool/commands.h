// The subcommands of ata-tool.  Each gets the arguments after the tool's name (argv[0] is the
// subcommand's name), writes its results to `out` and its complaints to `err`, and returns the
// exit status: 0 done, 1 the job failed, 2 bad usage.  Tests call them directly.
#pragma once

#include <cstdio>

int dialplan_command(int argc, char **argv, FILE *out, FILE *err);
int pdu_command(int argc, char **argv, FILE *out, FILE *err);
int dtmf_command(int argc, char **argv, FILE *out, FILE *err);
int machines_command(int argc, char **argv, FILE *out, FILE *err);
int status_command(int argc, char **argv, FILE *out, FILE *err);
int calls_command(int argc, char **argv, FILE *out, FILE *err);
int config_command(int argc, char **argv, FILE *out, FILE *err);
