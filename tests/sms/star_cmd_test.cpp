// Which dialled texts are star commands: only the whole texts "*00", "*01" and "*02"; any
// other text is left to be dialled as a number and the line's audio is not touched.  (The
// read-outs themselves are heard in the call scenarios.)
#include "sms/star_cmd.h"

#include <gtest/gtest.h>

#include "media/audio_dev.h"

namespace {

TEST(StarCommand, OtherTextsAreNoCommands) {
    for (const char *dialled : {"*03", "*000", "*01#", "*0", "*", "", "00", "#00", "*1"}) {
        SCOPED_TRACE(dialled);
        AudioDev audio{};
        EXPECT_EQ(handle_star_cmd(&audio, dialled), STAR_CMD_NONE);
        EXPECT_STREQ(audio.lang, "");
        EXPECT_EQ(audio.digit_mode, 0);
    }
}

}  // namespace
