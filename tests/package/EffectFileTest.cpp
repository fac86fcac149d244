/*
 * Checks the reading and writing of effect packages at the level of single bytes. One helper
 * builds raw packages, writing ints at fixed offsets in little-endian order, and the fixture saves
 * them to a temporary folder or loads them back. Layout tests let the writer produce a file and
 * inspect its bytes, while reader tests open hand-made files that are short, empty or
 * inconsistent. The offsets follow one rule: a list sits directly behind the fields before it, so
 * every later field moves by the size of the list. The remaining tests cover path errors, log
 * lines and the name shown for an effect.
 */
#include "package/EffectFile.h"

#include "Bounded.h"
#include "ImageFiles.h"
#include "package/DescriptorFields.h"
#include "package/EffectName.h"
#include "platform/Log.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <numeric>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace mirava {
namespace {

// Raw package bytes, for layouts the writer would never produce.
class CPackageBytes {
public:
    // The size must be at least 16, because the magic is copied in unconditionally; a shorter file
    // is made by resizing afterwards.
    explicit CPackageBytes(std::size_t nSize = BINFILE_HEADER_SIZE) : m_bytes(nSize, 0) {
        std::memcpy(m_bytes.data(), EFFECTFILE_MAGIC, 16);
    }
    // Takes bytes read from disk as they are, without putting the magic in, so a test sees what
    // the writer really produced.
    explicit CPackageBytes(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    CPackageBytes& Put(std::size_t nOffset, std::int32_t nValue) {
        // Shifting the unsigned value gives the same little-endian bytes on every host, negative
        // numbers included: -1 becomes four bytes of 0xff. The at() call throws when the int does
        // not fit into the buffer.
        const auto u = static_cast<std::uint32_t>(nValue);
        for (int i = 0; i < 4; ++i)
            m_bytes.at(nOffset + i) = static_cast<std::uint8_t>(u >> (8 * i));
        // Returning the object lets a test chain several fields in one expression.
        return *this;
    }
    std::int32_t Get(std::size_t nOffset) const {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= std::uint32_t{m_bytes.at(nOffset + i)} << (8 * i);
        return static_cast<std::int32_t>(u);
    }
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

class EffectFileTest : public ::testing::Test {
protected:
    // Tests that call this twice with the default name overwrite the same file, so an earlier
    // reader's path then holds the newer bytes.
    std::string Save(const std::vector<std::uint8_t>& bytes, const char* szName = "p.eft") {
        const std::string path = (m_dir.Path() / szName).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    CPackageBytes Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        return CPackageBytes(std::move(bytes));
    }
    // Writes `writer`'s package and its data area.
    std::string Write(CEffectFile& writer, const char* szName = "w.eft") {
        const std::string path = (m_dir.Path() / szName).string();
        // The order is fixed: open for writing (false), write, then close. EXPECT is used because
        // ASSERT needs a function that returns void. Fields, lists and strings are set by the
        // caller beforehand.
        EXPECT_TRUE(writer.Open(path, false));
        EXPECT_TRUE(writer.WriteData());
        EXPECT_TRUE(writer.Close());
        return path;
    }
    CTempDir m_dir;
};

// Eight consecutive numbers from nBase, so the first int found at an offset tells which quad lies
// there.
Quad MakeQuad(int nBase) {
    return {nBase, nBase + 1, nBase + 2, nBase + 3, nBase + 4, nBase + 5, nBase + 6, nBase + 7};
}

// Three durations take bytes 76 to 87, which moves x from 76 to 88. Two quads of 32 bytes put the
// second list at 116 + 64 = 180 and gridColumns at 244. The string table then starts at 292 + 12 +
// 128 = 432.
TEST_F(EffectFileTest, PlacesTheListsAtTheirOffsets) {
    CEffectFile writer;
    writer.Fields().x = 11;
    writer.Fields().quadScale = 12;
    writer.Fields().gridColumns = 13;
    writer.SetFrameDurations({100, 200, 100});
    ASSERT_TRUE(
        writer.SetQuads({MakeQuad(1000), MakeQuad(2000)}, {MakeQuad(3000), MakeQuad(4000)}));
    writer.AddString("first");
    CPackageBytes bytes = Load(Write(writer));
    ASSERT_EQ(bytes.Bytes().size(), 4096u);
    EXPECT_EQ(bytes.Get(48), 3);   // frameCount
    EXPECT_EQ(bytes.Get(84), 100); // last duration
    EXPECT_EQ(bytes.Get(88), 11);  // x
    EXPECT_EQ(bytes.Get(112), 12); // quadScale
    EXPECT_EQ(bytes.Get(116), 1000);
    EXPECT_EQ(bytes.Get(180), 3000);
    EXPECT_EQ(bytes.Get(244), 13); // gridColumns
    EXPECT_EQ(bytes.Get(432), 5);  // the string table starts where the fixed part ends
    EXPECT_EQ(std::string(bytes.Bytes().begin() + 436, bytes.Bytes().begin() + 441), "first");
    // A zero where the next length would stand ends the string table.
    EXPECT_EQ(bytes.Get(441), 0);

    // Without durations and quads nothing is shifted, so gridColumns follows quadScale directly.
    CEffectFile noQuads;
    noQuads.Fields().quadScale = 12;
    noQuads.Fields().gridColumns = 13;
    bytes = Load(Write(noQuads, "q0.eft"));
    EXPECT_EQ(bytes.Get(100), 12);
    EXPECT_EQ(bytes.Get(104), 13);
}

TEST_F(EffectFileTest, ReadsBackEveryFieldItWrote) {
    CEffectFile writer;
    EffectDescriptor& w = writer.Fields();
    // Every scalar field gets its own value; the counts follow from the lists.
    std::int32_t nNext = -40;
    // Values run -37, -34, -31 and so on: none repeats and none is 0, so a swapped or unread field
    // shows up. Counts are skipped because the list setters fill them in.
    ForEachDescriptorField([&](const SDescriptorField& field) {
        if (field.nRole != FIELD_COUNT)
            w.*field.field = nNext += 3;
    });
    std::iota(std::begin(w.kernel3), std::end(w.kernel3), -4);
    std::iota(std::begin(w.kernel5), std::end(w.kernel5), 70);
    writer.SetFrameDurations({5, 0, 70000});
    ASSERT_TRUE(writer.SetQuads({MakeQuad(-8)}, {MakeQuad(8)}));
    writer.SetFaceBox({1, -2, 300, 400});
    std::vector<std::uint8_t> image(5000);
    // The bytes wrap after 255, so the last one, image[4999], is 4999 - 19 * 256 = 135.
    std::iota(image.begin(), image.end(), 0);
    writer.SetImage(image);
    writer.AddString("Hat");
    writer.AddString("second");
    const std::string path = Write(writer);

    CEffectFile reader;
    ASSERT_TRUE(reader.Open(path, true));
    const EffectDescriptor* r = reader.GetDescriptor();
    ASSERT_NE(r, nullptr);
    // imageSize is added by hand because the field walk starts at type and does not visit it; the
    // counts, however, are compared here.
    const auto scalars = [](const EffectDescriptor& d) {
        std::vector<std::int32_t> values{d.imageSize};
        ForEachDescriptorField(
            [&](const SDescriptorField& field) { values.push_back(d.*field.field); });
        return values;
    };
    EXPECT_EQ(scalars(*r), scalars(w));
    EXPECT_TRUE(std::equal(std::begin(r->kernel3), std::end(r->kernel3), std::begin(w.kernel3)));
    EXPECT_TRUE(std::equal(std::begin(r->kernel5), std::end(r->kernel5), std::begin(w.kernel5)));
    EXPECT_EQ(std::vector<std::int32_t>(r->frameDurations, r->frameDurations + 3),
              (std::vector<std::int32_t>{5, 0, 70000}));
    EXPECT_EQ(std::memcmp(r->quads, w.quads, sizeof(Quad)), 0);
    EXPECT_EQ(std::memcmp(r->quadsRelative, w.quadsRelative, sizeof(Quad)), 0);
    EXPECT_EQ(std::vector<std::int32_t>(r->faceBox, r->faceBox + 4),
              (std::vector<std::int32_t>{1, -2, 300, 400}));
    ASSERT_NE(r->firstString, nullptr);
    EXPECT_STREQ(r->firstString, "Hat");
    // GetDescriptor has already taken the first string, so the next call gives the second.
    EXPECT_STREQ(reader.GetNextString(), "second");
    EXPECT_EQ(reader.GetNextString(), nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(r->imageData, r->imageData + r->imageSize), image);

    // The picture lies from byte 4096 on, the face box right behind it.
    const CPackageBytes bytes = Load(path);
    ASSERT_EQ(bytes.Bytes().size(), 4096u + 5000u + 16u);
    EXPECT_EQ(bytes.Bytes()[4096 + 4999], image[4999]);
    // The third int of the face box, 8 bytes in.
    EXPECT_EQ(bytes.Get(4096 + 5000 + 8), 300);
    EXPECT_TRUE(reader.Close());
    // A second close reports failure because nothing is open any more.
    EXPECT_FALSE(reader.Close());
}

// A bare header of zeros with a type is a valid package: absent lists and pictures come back as
// null pointers, and the face box as four zeros.
TEST_F(EffectFileTest, FilterPackageWithoutPictureFaceBoxOrStrings) {
    CPackageBytes bytes;
    bytes.Put(28, 2); // type
    CEffectFile reader;
    ASSERT_TRUE(reader.Open(Save(bytes.Bytes()), true));
    const EffectDescriptor* d = reader.GetDescriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, 2);
    EXPECT_EQ(d->imageSize, 0);
    EXPECT_EQ(d->imageData, nullptr);
    EXPECT_EQ(d->frameDurations, nullptr);
    EXPECT_EQ(d->quads, nullptr);
    EXPECT_EQ(d->firstString, nullptr);
    EXPECT_EQ(std::vector<std::int32_t>(d->faceBox, d->faceBox + 4),
              std::vector<std::int32_t>(4, 0));
}

TEST_F(EffectFileTest, FieldsBeyondAShortFileKeepTheirValues) {
    CPackageBytes bytes(62); // ends inside `width`
    bytes.Put(28, 1).Put(52, 1).Put(56, 0x7f7f7f7f);
    // Width occupies bytes 56 to 59, so only two of its bytes survive. The reader must leave it at
    // 0 instead of taking half a value.
    bytes.Bytes().resize(58);
    CEffectFile reader;
    ASSERT_TRUE(reader.Open(Save(bytes.Bytes()), true));
    const EffectDescriptor* d = reader.GetDescriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, 1);
    EXPECT_EQ(d->coordMode, 1);
    EXPECT_EQ(d->width, 0);
    EXPECT_EQ(d->kernelDivisor, 0);
}

TEST_F(EffectFileTest, StringTableEndsAtTheHeaderArea) {
    CPackageBytes bytes(8192);
    bytes.Put(292, 3);
    std::memcpy(bytes.Bytes().data() + 296, "one", 3);
    // The text would run from 303 to 4303, inside the 8192-byte file but beyond the header area.
    // The low byte of 4000 directly follows "one" and is not zero, so the reader has to end the
    // string itself.
    bytes.Put(299, 4000); // would run past byte 4096
    CEffectFile reader;
    ASSERT_TRUE(reader.Open(Save(bytes.Bytes()), true));
    const EffectDescriptor* d = reader.GetDescriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->firstString, "one");
    EXPECT_EQ(reader.GetNextString(), nullptr);
}

TEST_F(EffectFileTest, WriterKeepsStringsInsideTheHeaderArea) {
    CEffectFile writer;
    for (int i = 0; i < 300; ++i)
        writer.AddString(std::string(20, char('a' + i % 26)));
    CEffectFile reader;
    ASSERT_TRUE(reader.Open(Write(writer), true));
    int nCount = 0;
    // GetDescriptor is not called here, as it would take the first string; the loop therefore
    // counts all 158 entries.
    while (reader.GetNextString() != nullptr)
        ++nCount;
    // 292 bytes of fixed part, then 24 bytes per entry with 8 kept free at the end.
    EXPECT_EQ(nCount, (4096 - 292 - 8) / 24);
}

TEST(DescriptorFields, EveryScalarFieldOnceAndTheFixedPartFromThem) {
    std::vector<std::int32_t EffectDescriptor::*> fields;
    std::set<std::string> names;
    ForEachDescriptorField([&](const SDescriptorField& field) {
        fields.push_back(field.field);
        names.insert(field.szName);
    });
    // type .. playOnce, x .. quadScale, gridColumns .. rotation, kernelOffset .. reserved5.
    EXPECT_EQ(fields.size(), 12u + 7u + 9u + 4u);
    EXPECT_EQ(names.size(), fields.size());
    // Pointers to members have no ordering and cannot go into a std::set, so duplicates are found
    // by counting.
    for (const auto field : fields)
        EXPECT_EQ(std::count(fields.begin(), fields.end(), field), 1);
    // 28 bytes precede type, the 32 scalar fields take 128, and the two kernels the remaining 136.
    static_assert(EFFECTFILE_FIXED_PART_SIZE == 292);
}

// Each case breaks one rule and leaves the rest of the package valid. For example, 40 durations
// end at 76 + 160 = 236 in a 200-byte file, and one quad pair ends at 104 + 64 = 168 in a 150-byte
// one.
TEST_F(EffectFileTest, RejectsMalformedPackages) {
    struct SCase {
        const char* szName;
        CPackageBytes bytes;
    };
    const auto make = [](std::size_t nSize = BINFILE_HEADER_SIZE) { return CPackageBytes(nSize); };
    std::vector<SCase> cases;
    cases.push_back({"magic with a zero byte", make()});
    cases.back().bytes.Bytes()[3] = 0;
    cases.push_back({"shorter than the magic", make()});
    cases.back().bytes.Bytes().resize(10);
    cases.push_back({"negative frameCount", make().Put(48, -1)});
    cases.push_back({"frameCount past the end of the file", make(200).Put(48, 40)});
    cases.push_back({"frameCount past the header area", make(1 << 16).Put(48, 2000)});
    cases.push_back({"huge frameCount", make().Put(48, 0x7fffffff)});
    cases.push_back({"negative quadCount", make().Put(96, -3)});
    cases.push_back({"quadCount past the header area", make(1 << 16).Put(96, 70)});
    cases.push_back({"quadCount past the end", make(150).Put(96, 1)});
    cases.push_back({"negative imageSize", make().Put(20, -5)});
    // The picture starts at 4096 plus the data offset, so 905 bytes end at 5001, one too many. The
    // next case reaches the same end with 904 bytes and an offset of 1.
    cases.push_back({"imageSize past the end", make(5000).Put(20, 905)});
    cases.push_back({"picture offset past the end", make(5000).Put(16, 1).Put(20, 904)});
    cases.push_back({"huge imageSize", make().Put(20, 0x7fffffff)});
    // This offset would put the picture at byte 0, inside the file, so an end check alone would
    // accept it.
    cases.push_back({"negative dataOffset", make().Put(16, -4096).Put(20, 16)});
    cases.push_back({"negative faceBoxSize", make().Put(24, -16)});
    for (SCase& test : cases) {
        SCOPED_TRACE(test.szName);
        const std::string path = Save(test.bytes.Bytes());
        CEffectFile reader;
        EXPECT_FALSE(reader.Open(path, true));
        EXPECT_EQ(reader.GetError(), BINFILE_FORMAT_INCORRECT);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.GetDescriptor(), nullptr);
    }
    // The largest picture the file holds is fine.
    CEffectFile reader;
    EXPECT_TRUE(reader.Open(Save(make(5000).Put(20, 904).Bytes()), true));
    EXPECT_EQ(reader.GetError(), BINFILE_OK);
}

// A path that names no regular file is refused with its reason, at once: a FIFO without a
// writer would otherwise hold the reader for ever.
TEST_F(EffectFileTest, MissingFileFolderOrPipe) {
    ASSERT_EQ(mkfifo((m_dir.Path() / "pipe.eft").c_str(), 0600), 0);
    std::filesystem::create_directory(m_dir.Path() / "folder.eft");
    const std::pair<const char*, const char*> cases[] = {
        {"absent.eft", "no such file"},
        {"pipe.eft", "a named pipe, not a file"},
        {"folder.eft", "a folder, not a file"},
    };
    for (const auto& [szName, szProblem] : cases) {
        SCOPED_TRACE(szName);
        CEffectFile reader;
        const std::string path = (m_dir.Path() / szName).string();
        FinishWithin(std::chrono::seconds(10), "opening a package",
                     [&] { EXPECT_FALSE(reader.Open(path, true)); });
        EXPECT_EQ(reader.GetError(), BINFILE_OPEN_FAILED);
        EXPECT_EQ(reader.GetProblem(), szProblem);
        EXPECT_EQ(reader.GetNextString(), nullptr);
        EXPECT_FALSE(reader.Close());
    }
    // Writing into a folder that does not exist fails as well; the folder is not created on the
    // way.
    CEffectFile writer;
    EXPECT_FALSE(writer.Open((m_dir.Path() / "absent" / "new.eft").string(), false));
    EXPECT_EQ(writer.GetError(), BINFILE_OPEN_FAILED);
}

// The two diagnostic lines, word for word, through the log.
TEST_F(EffectFileTest, FailuresLogTheirLine) {
    std::vector<std::string> lines;
    // The sink refers to the local vector, so the previous one must be back before this test
    // returns; an ASSERT in between could leave it installed.
    const LogSink previous = SetLogSink([&](const std::string& line) { lines.push_back(line); });
    const std::string absent = (m_dir.Path() / "absent.eft").string();
    CPackageBytes bytes;
    bytes.Bytes()[3] = 0;
    const std::string broken = Save(bytes.Bytes());
    CEffectFile reader;
    reader.Open(absent, true);
    reader.Open(broken, true);
    SetLogSink(previous);
    EXPECT_EQ(lines, (std::vector<std::string>{"CBinFile::Open: open file " + absent + " error!\n",
                                               "CBinFile::Open: file " + broken +
                                                   " format incorrect!\n"}));
}

// An effect's name: its package's first text, else its file name made readable.
TEST_F(EffectFileTest, EffectNames) {
    struct SCase {
        const char* szFile;
        const char* szFirstString; // null: no strings; "": no package at all
        const char* szName;
    };
    const SCase cases[] = {
        {"bunny-ears.eft", "Bunny Ears Deluxe", "Bunny Ears Deluxe"},
        {"bunny-ears.eft", nullptr, "Bunny ears"},
        {"old_photo.eft", nullptr, "Old photo"},
        {"Other box.eft", nullptr, "Other box"},
        {"party-hat.eft", "", "Party hat"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szFile);
        // Two cases share a file name, and the last needs its file absent, so whatever lies there
        // is removed first.
        std::filesystem::remove(m_dir.Path() / c.szFile);
        if (c.szFirstString == nullptr || *c.szFirstString != '\0') {
            CEffectFile writer;
            if (c.szFirstString != nullptr) {
                writer.AddString(c.szFirstString);
                // A second string shows that the name comes from the first one.
                writer.AddString("second");
            }
            Write(writer, c.szFile);
        }
        EXPECT_EQ(ReadEffectName((m_dir.Path() / c.szFile).string()), c.szName);
    }
    // A file that is no package is named after the file too.
    CPackageBytes bytes;
    bytes.Bytes()[3] = 0;
    // Opening a broken package logs a line, which is swallowed here to keep the test output quiet.
    const LogSink previous = SetLogSink([](const std::string&) {});
    EXPECT_EQ(ReadEffectName(Save(bytes.Bytes(), "glitch-art.eft")), "Glitch art");
    SetLogSink(previous);
}

} // namespace
} // namespace mirava
