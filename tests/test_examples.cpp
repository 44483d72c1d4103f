// The example tables compile cleanly, and each image is what the table
// means: every expected value below is worked out from the circuit the
// example describes, not from the table's text.
#include "harness.h"

namespace {

// Traffic lights: A3-A2 state, A1 car waiting, A0 time up; D7-D6 next
// state, D5-D3 NS red/yellow/green, D2-D0 EW red/yellow/green.
int traffic(unsigned address)
{
    unsigned state = address >> 2 & 3, car = address >> 1 & 1, time_up = address & 1;
    const unsigned red = 4, yellow = 2, green = 1;
    const unsigned ns[] = {green, yellow, red, red}, ew[] = {red, red, green, yellow};
    unsigned next = state == 0 ? (car && time_up ? 1 : 0) : time_up ? (state + 1) % 4 : state;
    return static_cast<int>(next << 6 | ns[state] << 3 | ew[state]);
}

// Seven segments g f e d c b a of a hexadecimal digit, 1 = lit.
int hex7seg(unsigned address)
{
    enum : unsigned { a = 1, b = 2, c = 4, d = 8, e = 16, f = 32, g = 64 };
    const unsigned digits[16] = {
        a | b | c | d | e | f,     b | c,         a | b | d | e | g,     a | b | c | d | g,
        b | c | f | g,             a | c | d | f | g, a | c | d | e | f | g, a | b | c,
        a | b | c | d | e | f | g, a | b | c | d | f | g, a | b | c | e | f | g,
        c | d | e | f | g,         a | d | e | f, b | c | d | e | g,     a | d | e | f | g,
        a | e | f | g,
    };
    return static_cast<int>(digits[address & 0xF]);
}

// Active-low chip selects for the 64-byte block of CPU memory at
// address * 64: ROM 0000-1FFF, RAM 8000-87FF, UART F000-F03F, VIA F040-F07F.
int decoder(unsigned address)
{
    unsigned cpu = address * 64;
    if (cpu < 0x2000)
        return 0xFF & ~1;
    if (cpu >= 0x8000 && cpu < 0x8800)
        return 0xFF & ~2;
    if (cpu >= 0xF000 && cpu < 0xF040)
        return 0xFF & ~4;
    if (cpu >= 0xF040 && cpu < 0xF080)
        return 0xFF & ~8;
    return 0xFF;
}

// The 16-bit control word of each step of the small CPU: A5-A3 opcode,
// A2-A0 step.
int microcode(unsigned address)
{
    enum : unsigned {
        HLT = 1u << 15, MI = 1u << 14, RO = 1u << 13, II = 1u << 12, IO = 1u << 11, AI = 1u << 10,
        AO = 1u << 9, EO = 1u << 8, SU = 1u << 7, BI = 1u << 6, OI = 1u << 5, CE = 1u << 4,
        CO = 1u << 3, J = 1u << 2, RI = 1u << 1, NX = 1u << 0,
    };
    enum : unsigned { NOP, LDA, ADD, SUB, STA, JMP, OUT, HALT };
    unsigned opcode = address >> 3 & 7, step = address & 7;
    if (step == 0)
        return static_cast<int>(CO | MI);
    if (step == 1)
        return static_cast<int>(RO | II | CE);
    if (step == 2 && opcode != NOP)
        return static_cast<int>(opcode == JMP ? IO | J | NX : opcode == OUT ? AO | OI | NX
                                : opcode == HALT ? HLT : IO | MI);
    if (step == 3 && opcode == LDA)
        return static_cast<int>(RO | AI | NX);
    if (step == 3 && (opcode == ADD || opcode == SUB))
        return static_cast<int>(RO | BI);
    if (step == 3 && opcode == STA)
        return static_cast<int>(AO | RI | NX);
    if (step == 4 && opcode == ADD)
        return static_cast<int>(EO | AI | NX);
    if (step == 4 && opcode == SUB)
        return static_cast<int>(EO | SU | AI | NX);
    return static_cast<int>(NX);
}

// The active-low selects of the banked computer's memory decoder. The
// PROM's A15-A0: the CPU's A15-A12, BANK1 BANK0 ROMEN_ IOEN_, R/W_
// VIDEO_ BOOT_ EXP_, the CPU's A11 A10, RFSH_ PHI2.
int banked(unsigned address)
{
    enum : unsigned {
        ROM = 0x80, RAM0 = 0x40, RAM1 = 0x20, RAM2 = 0x10, VIDRAM = 0x08, IO = 0x04, EXP = 0x02, WAIT = 0x01,
    };
    auto low = [](unsigned selects) { return static_cast<int>(0xFF & ~selects); };
    const unsigned cpu = address >> 12, bank = address >> 10 & 3, cpu_a11_a10 = address >> 2 & 3;
    const bool rom_on = !(address >> 9 & 1), io_on = !(address >> 8 & 1), read = address >> 7 & 1;
    const bool video = !(address >> 6 & 1), boot = !(address >> 5 & 1), card = !(address >> 4 & 1);
    const bool refresh = !(address >> 1 & 1), phi2 = address & 1;
    if (refresh || !phi2)
        return low(0);
    if (boot)
        return low(ROM);
    if (video)
        return low(VIDRAM);
    if (cpu >= 0xE && rom_on)
        return low(read ? ROM : RAM0);
    if (cpu == 0xD && io_on && !card && cpu_a11_a10 != 3)
        return low(cpu_a11_a10 == 2 ? IO | WAIT : IO);
    if (cpu == 0xD && io_on && card && cpu_a11_a10 == 2)
        return low(EXP | WAIT);
    if (cpu == 0xC)
        return low(VIDRAM);
    if (cpu >= 0x8 && cpu <= 0xB) {
        const unsigned selected[4] = {RAM0, RAM1, RAM2, card ? EXP : 0u};
        return low(selected[bank]);
    }
    return low(RAM0);
}

int microcode_low(unsigned address)
{
    return microcode(address) & 0xFF;
}

int microcode_high(unsigned address)
{
    return microcode(address) >> 8;
}

// The 24-bit control word of each step of the CPU with flags: A9 zero,
// A8 carry, A7-A4 opcode, A2-A0 step.
unsigned sequencer(unsigned address)
{
    enum : unsigned {
        HLT = 1u << 23, MI = 1u << 22, RO = 1u << 21, RI = 1u << 20, II = 1u << 19, IO = 1u << 18,
        AI = 1u << 17, AO = 1u << 16, EO = 1u << 15, BI = 1u << 14, OI = 1u << 13, CE = 1u << 12,
        CO = 1u << 11, J = 1u << 10, FI = 1u << 9, NX = 1u << 8,
    };
    enum : unsigned { NOP, LDA, ADD, SUB, AND, STA, LDI, JMP, JC, JZ, OUT = 14, HALT = 15 };
    const unsigned zero = address >> 9 & 1, carry = address >> 8 & 1, opcode = address >> 4 & 15;
    const unsigned step = address & 7;
    if (step == 0)
        return CO | MI;
    if (step == 1)
        return RO | II | CE;
    const bool arithmetic = opcode == ADD || opcode == SUB || opcode == AND;
    if (step == 2 && (opcode == LDA || arithmetic || opcode == STA))
        return IO | MI;
    if (step == 2 && opcode == LDI)
        return IO | AI | NX;
    if (step == 2 && (opcode == JMP || (opcode == JC && carry) || (opcode == JZ && zero)))
        return IO | J | NX;
    if (step == 2 && opcode == OUT)
        return AO | OI | NX;
    if (step == 2 && opcode == HALT)
        return HLT;
    if (step == 3 && opcode == LDA)
        return RO | AI | NX;
    if (step == 3 && arithmetic)
        return RO | BI;
    if (step == 3 && opcode == STA)
        return AO | RI | NX;
    if (step == 4 && arithmetic)
        return EO | AI | FI | NX | (opcode - ADD);
    return NX;
}

// Each byte lane of the sequencer, in the order the board's pins see it:
// Z and C swapped on A9 and A8, each lane's bits reversed on D7 to D0.
template <int lane>
int sequencer_on_the_board(unsigned chip_address)
{
    const unsigned flags_swapped = (chip_address & 0xFF) | (chip_address >> 9 & 1) << 8 | (chip_address >> 8 & 1) << 9;
    const unsigned byte = sequencer(flags_swapped) >> (8 * lane) & 0xFF;
    unsigned reversed = 0;
    for (int bit = 0; bit < 8; bit++)
        reversed |= (byte >> bit & 1) << (7 - bit);
    return static_cast<int>(reversed);
}

// Burnt as three chips in one run, through the board's wiring file: each
// chip holds its lane as the board's pins see it, and /C finds nothing.
TEST(Examples, TheSequencerIsBurntAsThreeChipsThroughItsWiring)
{
    Scratch s;
    const std::string table = std::string(EXAMPLES_DIR) + "/sequencer24.dat";
    const std::string wiring = std::string("/W") + EXAMPLES_DIR + "/board.wir";
    Result r = s.run({table, "seq#.bin", "/S08", "/LA", "/B", "/C", wiring});
    ASSERT_EQ(r.status, 0) << r.out;
    int (*const lanes[3])(unsigned) = {sequencer_on_the_board<0>, sequencer_on_the_board<1>,
                                       sequencer_on_the_board<2>};
    std::string console = banner;
    for (int lane = 0; lane < 3; lane++) {
        const std::string name = "seq" + std::to_string(lane) + ".bin";
        const std::string image = s.read(name);
        ASSERT_EQ(image.size(), 1024u);
        for (unsigned address = 0; address < 1024; address++)
            ASSERT_EQ(static_cast<unsigned char>(image[address]), lanes[lane](address))
                << name << " at address " << address;
        console += "\n Compiling output file '" + name + "'\n\nFile compilation completed!\n" + checksum_line(image);
    }
    EXPECT_EQ(r.out, console);
    r = s.run({table, "seq#.bin", "/S08", "/LA", "/B", "/V", wiring, "/Q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(Examples, CompileWithoutErrorsOrWarningsToTheImageTheyDescribe)
{
    if (shell("command -v objcopy >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "objcopy is not installed";
    struct Case {
        const char *name;
        int (*value)(unsigned address);
        const char *lane;
        const char *size;
        unsigned bytes;
    } cases[] = {{"traffic", traffic, "/L0", "/S08", 1024},         {"hex7seg", hex7seg, "/L0", "/S08", 1024},
                 {"decoder", decoder, "/L0", "/S08", 1024},         {"microcode", microcode_low, "/L0", "/S08", 1024},
                 {"microcode", microcode_high, "/L1", "/S08", 1024}, {"banked", banked, "/L0", "/S512", 65536},
                 {"microcode-names", microcode_low, "/L0", "/S08", 1024},
                 {"microcode-names", microcode_high, "/L1", "/S08", 1024},
                 {"banked-ranges", banked, "/L0", "/S512", 65536}};
    for (const Case &c : cases) {
        for (const char *check : {"", "/C"}) {
            SCOPED_TRACE(std::string(c.name) + " " + c.lane + " " + check);
            Scratch s;
            const std::string table = std::string(EXAMPLES_DIR) + "/" + c.name + ".dat";
            std::vector<std::string> args{table, "out.hex", c.size, c.lane};
            if (*check)
                args.push_back(check);
            Result r = s.run(args);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, banner + compiled(s, "out.hex", ""));
            ASSERT_EQ(shell("cd '" + s.dir() + "' && objcopy -I ihex -O binary out.hex out.bin"), 0);
            std::string image = s.read("out.bin");
            ASSERT_EQ(image.size(), c.bytes);
            for (unsigned address = 0; address < c.bytes; address++)
                ASSERT_EQ(static_cast<unsigned char>(image[address]), c.value(address))
                    << "at address " << address;
        }
    }
}

}  // namespace
