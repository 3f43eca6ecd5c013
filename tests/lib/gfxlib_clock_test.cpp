// The clock of gfxlib (which never advances) and its error log on a stream the test opens.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "gfxlib.h"

namespace {

TEST(GfxlibClock, ReadsZeroAndNeverWaitsForever) {
    EXPECT_EQ(Get_Clock(), 0u);
    EXPECT_EQ(Start_Clock(), 0u);
    EXPECT_EQ(start_clock_count, 0u);
    EXPECT_EQ(Wait_Clock(0), 0u);
    // The clock does not advance, so a wait for time to pass returns at once with a fresh reading.
    EXPECT_EQ(Wait_Clock(1), 0u);
    EXPECT_EQ(Wait_Clock(0xFFFFFFFFul), 0u);
}

// Gives fp_error an open file for the test and reads back what reached it.
class GfxlibErrorLog : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/gfxlib-error-log-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        fp_error = std::fopen(path_.c_str(), "w");
        ASSERT_NE(fp_error, nullptr);
    }
    void TearDown() override {
        if (fp_error) std::fclose(fp_error);
        fp_error = nullptr;
        std::remove(path_.c_str());
    }
    std::string Contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string path_;
};

TEST_F(GfxlibErrorLog, AppendsFormattedTextAndFlushes) {
    char format[] = "score %d\n";
    EXPECT_EQ(Write_Error(format, 42), 1);
    EXPECT_EQ(Contents(), "score 42\n");  // readable before the stream is closed
    char percent[] = "%s";
    char text[] = "100% sure";
    EXPECT_EQ(Write_Error(percent, text), 1);
    EXPECT_EQ(Contents(), "score 42\n100% sure");
}

TEST_F(GfxlibErrorLog, CutsALongMessageTo79Characters) {
    std::string longText(200, 'x');
    char format[] = "%s!";
    EXPECT_EQ(Write_Error(format, longText.c_str()), 1);
    EXPECT_EQ(Contents(), std::string(79, 'x'));
}

TEST_F(GfxlibErrorLog, NullFormatWritesNothing) {
    EXPECT_EQ(Write_Error(nullptr), 0);
    EXPECT_EQ(Contents(), "");
}

TEST_F(GfxlibErrorLog, CloseAppendsItsLineOnce) {
    char format[] = "bye";
    Write_Error(format);
    EXPECT_EQ(Close_Error_File(), 1);
    EXPECT_EQ(fp_error, nullptr);
    EXPECT_EQ(Contents(), "bye\nClosing Error Output File.");
    EXPECT_EQ(Close_Error_File(), 0);
}

TEST(GfxlibErrorLogClosed, WritesNothingWithoutAStream) {
    ASSERT_EQ(fp_error, nullptr);
    char format[] = "lost %d";
    EXPECT_EQ(Write_Error(format, 1), 0);
    EXPECT_EQ(Close_Error_File(), 0);
}

TEST(GfxlibErrorLogClosed, NameBufferStartsEmpty) {
    EXPECT_EQ(sizeof error_filename, 80u);
    EXPECT_EQ(error_filename[0], '\0');
}

}  // namespace
