// Wiring files that say nothing are refused, and the pins of a chip may be
// named as a datasheet names them.
#include "harness.h"

#include <string>
#include <vector>

TEST(WiringFiles, ThatSayNothingAreRefusedAndPinsMayBeNamed)
{
    Scratch s;
    s.write("t.dat", "XXXXXXXXXX : 10110001\n");
    struct Case {
        const char *file;
        const char *line;
    } cases[] = {{"", "0"}, {"# only a comment\n\n   # and another\n", "3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        s.write("board.wir", c.file);
        Result r = s.run({"t.dat", "t.hex", "/S08", "/Wboard.wir"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + " Error - wiring file 'board.wir' line " + c.line +
                             ": the file holds neither an \"address:\" nor a \"data:\" list\n" + aborted);
    }
    s.write("numbers.wir", "address: 8 9 7 6 5 4 3 2 1 ~0\ndata: 0 1 2 3 4 5 6 7\n");
    s.write("pins.wir", "address: A8 A9 A7 A6 a5 A4 A3 A2 A1 ~A0\ndata: D0 D1 D2 d3 D4 D5 D6 D7\n");
    ASSERT_EQ(s.run({"t.dat", "numbers.bin", "/S08", "/B", "/Wnumbers.wir"}).status, 0);
    ASSERT_EQ(s.run({"t.dat", "pins.bin", "/S08", "/B", "/Wpins.wir"}).status, 0);
    EXPECT_EQ(s.read("pins.bin"), s.read("numbers.bin"));
    // A data pin's name in the address list is not a number there.
    s.write("wrong.wir", "address: D9 8 7 6 5 4 3 2 1 0\n");
    Result r = s.run({"t.dat", "t.hex", "/S08", "/Wwrong.wir"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Error - wiring file 'wrong.wir' line 1: 'D9' is not a number\n"), std::string::npos)
        << r.out;
}
