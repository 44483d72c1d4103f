// The record files as the writers build them line by line: an S-record
// header longer than a line the output takes at once.
#include "harness.h"

#include <cstdio>

namespace {

TEST(RecordWriters, ALongOutputNameFillsTheSRecordHeaderWithItsFirst64Characters)
{
    const std::string name = std::string(70, 'n') + ".s19";
    Scratch s;
    s.write("t.dat", "0000 : 1\n");
    Result r = s.run({"t.dat", name, "/R"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> lines = records(s.read(name));
    ASSERT_EQ(lines.size(), 2048u / 16 + 2);
    // S0, the count of the bytes after it (the address, 64 of the name,
    // the checksum), address 0000, the name's bytes, the ones' complement
    // of the sum of them all.
    std::string header = "S0430000";
    unsigned sum = 0x43;
    for (int i = 0; i < 64; i++) {
        header += "6E";
        sum += 'n';
    }
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02X", ~sum & 0xFF);
    EXPECT_EQ(lines.front(), header + checksum);
    EXPECT_EQ(lines[1], "S113000001" + std::string(30, '0') + "EB");
    EXPECT_EQ(lines.back(), "S9030000FC");
}

}  // namespace
