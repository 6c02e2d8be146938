// The prompts the system plays, by name (a path without extension; see load_file), and the
// read-out's digit prompts.
#pragma once

constexpr const char *PROMPT_BUSY = "/usr/au/busy";              // the VoIP side is busy
constexpr const char *PROMPT_NOT_FOUND = "/usr/au/not_found";    // the number does not exist
constexpr const char *PROMPT_LOGIN_FAIL = "/usr/au/login_fail";  // line not registered
constexpr const char *PROMPT_PASSWD = "/usr/au/passwd";          // enter the password
constexpr const char *PROMPT_ENTER = "/usr/au/enter";            // password accepted
constexpr const char *PROMPT_WRONG_PW = "/usr/au/wrong_pw";      // password wrong
constexpr const char *PROMPT_MUSIC = "/usr/au/music";            // music on hold, looped
constexpr const char *PROMPT_DIGIT_DOT = "/usr/au/digit/dot";
// "/usr/au/digit/0" to "/usr/au/digit/9"
constexpr const char *PROMPT_DIGITS[10] = {
    "/usr/au/digit/0", "/usr/au/digit/1", "/usr/au/digit/2", "/usr/au/digit/3", "/usr/au/digit/4",
    "/usr/au/digit/5", "/usr/au/digit/6", "/usr/au/digit/7", "/usr/au/digit/8", "/usr/au/digit/9"};

constexpr const char *PROMPT_EXTENSION = "au";
constexpr const char *PROMPT_LANG_KEY = "LANG";
// Longest path of a prompt file (before the root), as the lookup formats it.
constexpr int PROMPT_PATH_MAX = 63;
// Largest prompt file loaded: about 17 minutes of audio.
constexpr long PROMPT_MAX_BYTES = 8L * 1024 * 1024;
