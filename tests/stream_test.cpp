/*
 * Exercises streams from the base class's typed reads up to opening by path or protocol prefix.
 * The typed reads run against memory and file streams through one parameterised fixture, while the
 * base class's repeat and failure handling runs against a scripted stream that limits what each
 * Read gives. The file tests compare the stream's answers with what is on disk before and after
 * Close. The opening tests register a factory that records its calls, which shows whether a name
 * was taken for a path or handed on.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>

#include "image/file_stream.h"
#include "image/memory_stream.h"
#include "image/stream_open.h"
#include "image/stream_stream.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

// A stream whose reads and writes the test scripts: Read hands out at most
// `trickle` bytes per call, and fails (returns 0) once `readable` bytes have
// gone although Size says there are more.
class ScriptedStream : public TStream {
public:
    // readable and trickle start at 2^30, far above any size used here, so a test that leaves them
    // alone gets reads bounded by size only.
    std::int32_t size = 0, position = 0, readable = 1 << 30, trickle = 1 << 30;
    bool refuseWrites = false;
    // The count of every Read call in order, including those that return 0. It shows how the base
    // class splits a long request.
    std::vector<std::int32_t> readRequests;
    int closes = 0, discards = 0;

    std::int32_t Read(void* buffer, std::int32_t count) override {
        readRequests.push_back(count);
        // The smallest bound wins: with size 5000, position 1400, trickle 700 and count 600 the
        // result is 600. A position beyond size makes a difference negative, which the next line
        // turns into 0.
        const std::int32_t n = std::min({count, trickle, size - position, readable - position});
        if (n <= 0) return 0;
        std::memset(buffer, 0x5A, static_cast<std::size_t>(n));
        position += n;
        return n;
    }
    // Takes all or nothing and keeps no bytes. Only the position moves, and size grows just when
    // the position passes it.
    std::int32_t Write(const void*, std::int32_t count) override {
        if (refuseWrites) return 0;
        position += count;
        size = std::max(size, position);
        return count;
    }
    std::int32_t Pos() override { return position; }
    std::int32_t Size() override { return size; }
    std::int32_t Seek(std::int32_t offset) override { return position = offset; }
    std::int32_t Flush() override { return 0; }
    std::int32_t Close() override { return ++closes, 0; }
    void Discard() override { ++discards; }
};

// Every typed-read case runs on a memory stream and on a file stream.
using StreamMaker = std::function<StreamRef(const Bytes&)>;

class StreamKinds : public ::testing::TestWithParam<const char*> {
protected:
    // The parameter is turned into a std::string because comparing two char pointers would compare
    // addresses. Each file gets a new number, so a second Make in one test does not overwrite the
    // file of a stream still open.
    StreamRef Make(const Bytes& bytes) {
        if (std::string(GetParam()) == "memory") return std::make_shared<TMemoryStream>(bytes);
        const std::string path = _folder / ("data" + std::to_string(_files++));
        WriteFileBytes(path, bytes);
        return TCStream::OpenFile(path, "rb");
    }

private:
    TempFolder _folder;
    int _files = 0;
};

TEST_P(StreamKinds, TypedReadsAreLittleEndianAndGiveZeroForMissingBytes) {
    struct Case {
        Bytes bytes;
        // Results are widened to 64 bits so that one table can hold both signs. The bytes FF FF
        // must give 65535, where a sign-extended short would give -1, and 00 00 00 80 must give
        // the negative INT32_MIN.
        std::function<std::int64_t(TStream&)> read;
        std::int64_t expected;
    };
    const auto byte = [](TStream& s) -> std::int64_t { return s.ReadByte(); };
    const auto shortValue = [](TStream& s) -> std::int64_t { return s.ReadShort(); };
    const auto intValue = [](TStream& s) -> std::int64_t { return s.ReadInt(); };
    const Case cases[] = {
        {{0x34, 0x12}, shortValue, 0x1234},
        {{0xFF, 0xFF}, shortValue, 0xFFFF},
        {{0x78, 0x56, 0x34, 0x12}, intValue, 0x12345678},
        {{0x00, 0x00, 0x00, 0x80}, intValue, INT32_MIN},
        {{0x78, 0x56}, intValue, 0x5678},
        {{0xAB}, shortValue, 0x00AB},
        {{}, byte, 0},
        {{}, intValue, 0},
        {{0xC8}, byte, 0xC8},
    };
    for (const Case& c : cases) {
        StreamRef stream = Make(c.bytes);
        ASSERT_TRUE(stream);
        // No case holds more bytes than its read asks for, so Eof is true after every read, but
        // before it only for the empty input.
        EXPECT_EQ(stream->Eof(), c.bytes.empty());
        EXPECT_EQ(c.read(*stream), c.expected) << "bytes: " << c.bytes.size();
        EXPECT_TRUE(stream->Eof());
    }
}

// The result is the count asked for, even when the data ran out, so a caller cannot learn from it
// how much arrived. Pos can tell: it stops at 3 here.
TEST_P(StreamKinds, ReadBytesReportsFullCountAndLeavesUnfilledBytesAlone) {
    StreamRef stream = Make({1, 2, 3});
    std::uint8_t buffer[6];
    // The fill value differs from the data, so a read that zeroed the missing tail would show up.
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(stream->ReadBytes(buffer, 6), 6);
    EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{1, 2, 3, 0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(stream->Pos(), 3);
    EXPECT_TRUE(stream->Eof());
    // Already at the end, this still reports 2 and must not touch the buffer, which the check of
    // buffer[0] confirms two lines on.
    EXPECT_EQ(stream->ReadBytes(buffer, 2), 2);
    EXPECT_EQ(stream->SkipBytes(5000), 5000);
    EXPECT_EQ(buffer[0], 1);

    // A seek past the end reads as end of data, not as a failed read.
    stream->Seek(100);
    EXPECT_TRUE(stream->Eof());
    EXPECT_EQ(stream->ReadInt(), 0);
    // Going back ends the end-of-data state: from offset 1 the bytes 2 and 3 make 0x0302.
    stream->Seek(1);
    EXPECT_EQ(stream->ReadShort(), 0x0302);
}

// With an empty prefix the test names end in /0 for memory and /1 for file.
INSTANTIATE_TEST_SUITE_P(, StreamKinds, ::testing::Values("memory", "file"));

TEST(Stream, ReadsRepeatUntilDoneAndSkipUsesAtMost1024BytesPerRead) {
    ScriptedStream stream;
    stream.size = 5000;
    // A request for 2000 gets 700 and leaves 1300, gets 700 again and leaves 600, and the third
    // read finishes it.
    stream.trickle = 700;
    std::vector<std::uint8_t> buffer(2000);
    EXPECT_EQ(stream.ReadBytes(buffer.data(), 2000), 2000);
    EXPECT_EQ(stream.readRequests, (std::vector<std::int32_t>{2000, 1300, 600}));
    // The last byte is filled only if each piece was stored behind the one before, not at the
    // start of the buffer again.
    EXPECT_EQ(buffer[1999], 0x5A);

    stream.readRequests.clear();
    // Without the trickle each request is met in full, so the list shows the skip's own pieces:
    // 1024 + 1024 + 452 = 2500. They start at position 2000 and end at 4500.
    stream.trickle = 1 << 30;
    EXPECT_EQ(stream.SkipBytes(2500), 2500);
    EXPECT_EQ(stream.readRequests, (std::vector<std::int32_t>{1024, 1024, 452}));
    EXPECT_EQ(stream.Pos(), 4500);
}

// A Read that returns 0 has two meanings. At the end of the data the missing bytes are tolerated,
// but while Pos is below Size it is an error, whichever reading method was called.
TEST(Stream, FailedReadsAndWritesRaiseTheirExceptions) {
    const std::function<void(TStream&)> reads[] = {
        [](TStream& s) { std::uint8_t b[8]; s.ReadBytes(b, 8); },
        [](TStream& s) { s.SkipBytes(8); },
        [](TStream& s) { s.ReadByte(); },
        [](TStream& s) { s.ReadShort(); },
        [](TStream& s) { s.ReadInt(); },
    };
    for (const auto& read : reads) {
        ScriptedStream stream;
        stream.size = 10;
        stream.readable = 0;  // not at the end, yet nothing comes
        try {
            read(stream);
            ADD_FAILURE() << "no exception";
        } catch (const TStreamReadException& e) {
            EXPECT_STREQ(e.what(), "Error reading from stream");
            EXPECT_EQ(e.ToString(), "Error reading from stream");
        }
    }
    ScriptedStream partial;  // a failure after some bytes counts too
    partial.size = 10;
    // The first Read gives 3 bytes and the second gives 0 at position 3 of 10, so the call throws
    // with its buffer partly filled.
    partial.readable = 3;
    std::uint8_t buffer[8];
    EXPECT_THROW(partial.ReadBytes(buffer, 8), TStreamReadException);

    ScriptedStream refusing;
    refusing.refuseWrites = true;
    // Caught by the base type and then checked for the derived one, so a handler for
    // TStreamException is known to receive write failures as well.
    try {
        refusing.WriteBytes("abc", 3);
        ADD_FAILURE() << "no exception";
    } catch (const TStreamException& e) {
        EXPECT_NE(dynamic_cast<const TStreamWriteException*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "Error writing to stream");
    }
    // Even a stream that refuses writes accepts an empty one: 0 bytes written out of 0 is not a
    // failure.
    EXPECT_EQ(refusing.WriteBytes("abc", 0), 0);
}

// The standard fixes the output of mt19937 for a given seed, so a failing run can be repeated with
// the same bytes.
Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(FileStream, ReadsAndSeeksAcrossBlocksMatchTheFile) {
    TempFolder folder;
    const Bytes data = RandomBytes(300000, 1);
    WriteFileBytes(folder / "big", data);
    auto stream = TCStream::OpenFile(folder / "big", "rb");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Size(), 300000);

    // Small reads, a large one that bypasses the buffer, and seeks both ways.
    std::mt19937 random(2);
    for (int i = 0; i < 200; ++i) {
        // Always below the size, so at least one byte lies behind each position.
        const std::int32_t at = static_cast<std::int32_t>(random() % data.size());
        // Every tenth pass, 20 of the 200, reads 100000 bytes, and the others read 0 to 4999.
        // Mixing them checks that a large read and the buffered ones agree on the position.
        const std::int32_t count = i % 10 == 0 ? 100000 : static_cast<std::int32_t>(random() % 5000);
        stream->Seek(at);
        Bytes got(static_cast<std::size_t>(count), 0xEE);
        stream->ReadBytes(got.data(), count);
        // A read near the end is cut: 100000 bytes from 250000 give 50000 real ones, and Pos must
        // then be 300000 and no more.
        const std::size_t real = std::min<std::size_t>(count, data.size() - at);
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + real, data.begin() + at)) << "at " << at;
        ASSERT_EQ(stream->Pos(), at + static_cast<std::int32_t>(real));
    }
}

TEST(FileStream, SizeIsMeasuredAtOpenAndCloseReleasesTheFile) {
    TempFolder folder;
    WriteFileBytes(folder / "f", {1, 2, 3, 4});
    auto stream = TCStream::OpenFile(folder / "f", "rb");
    // The file doubles while the stream is open, yet Size keeps the 4 bytes found at opening.
    WriteFileBytes(folder / "f", {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(stream->Size(), 4);
    // Moves off 0 first, so that a position kept beyond Close would be noticed.
    stream->Seek(2);
    EXPECT_EQ(stream->Close(), 0);
    EXPECT_EQ(stream->Pos(), 0);
    EXPECT_EQ(stream->Size(), 0);
    std::uint8_t b = 0;
    EXPECT_EQ(stream->Read(&b, 1), 0);
}

TEST(FileStream, OpensOnlyWhatItCan) {
    TempFolder folder;
    WriteFileBytes(folder / "file", {1});
    std::filesystem::create_directory(folder / "dir");
    EXPECT_FALSE(TCStream::OpenFile(folder / "missing", "rb"));
    EXPECT_FALSE(TCStream::OpenFile(folder / "dir", "rb"));
#ifndef _WIN32
    // Opening a pipe for reading normally blocks until another process opens it for writing, so a
    // mistake here shows as a hanging test, not as a failed check.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(TCStream::OpenFile(folder / "pipe", "rb"));  // must not wait for a writer
#endif
    // An empty mode fails even though the file exists, and on the next line "wb" may create a file
    // but not the folders above it.
    EXPECT_FALSE(TCStream::OpenFile(folder / "file", ""));
    EXPECT_FALSE(TCStream::OpenFile(folder / "no/such/folder/x", "wb"));
    EXPECT_FALSE(TCStream::OpenFile("", "rb"));
    // The counterpart to the refusals above: the same file opens once the mode is valid.
    EXPECT_TRUE(TCStream::OpenFile(folder / "file", "rb"));
}

TEST(FileStream, WbTruncatesAndGrowsToTheFurthestPositionWritten) {
    TempFolder folder;
    const std::string path = folder / "out";
    WriteFileBytes(path, Bytes(100, 9));
    const Bytes big = RandomBytes(150000, 3);
    {
        auto stream = TCStream::OpenFile(path, "wb");
        ASSERT_TRUE(stream);
        // The old 100 bytes go at opening, before anything is written.
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        stream->WriteBytes("abcdef", 6);
        // Overwrites c and d and ends at position 4. That is short of the furthest position
        // written, so Size stays 6.
        stream->Seek(2);
        stream->WriteBytes("XY", 2);
        EXPECT_EQ(stream->Size(), 6);
        // Without this seek the large block would start at 4 and overwrite e and f. From 6 the
        // size becomes 6 + 150000 + 1 = 150007.
        stream->Seek(6);
        stream->WriteBytes(big.data(), static_cast<std::int32_t>(big.size()));
        stream->WriteBytes("!", 1);
        EXPECT_EQ(stream->Size(), 150007);
        EXPECT_EQ(stream->Close(), 0);
    }
    Bytes expected = {'a', 'b', 'X', 'Y', 'e', 'f'};
    expected.insert(expected.end(), big.begin(), big.end());
    expected.push_back('!');
    EXPECT_EQ(ReadFileBytes(path), expected);
}

// Sorted because a directory iterator has no defined order. Only file names are kept, so results
// compare equal after a folder has been renamed.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileStream, ReplacingWritesBesideTheTargetUntilClosed) {
    TempFolder folder;
    const std::string path = folder / "image.png";
    WriteFileBytes(path, Bytes(5000, 7));
#ifndef _WIN32
    ::chmod(path.c_str(), 0640);
#endif
    auto stream = TCStream::OpenReplacing(path);
    ASSERT_TRUE(stream);
    stream->WriteBytes("new", 3);
    // The flush pushes the bytes out of the stream's buffer, which makes the next check
    // meaningful: they went to a file other than the target.
    stream->Flush();
    EXPECT_EQ(ReadFileBytes(path), Bytes(5000, 7));
    // Within one folder both names are normally on the same file system, where a rename can
    // replace the target in one step.
    EXPECT_EQ(std::filesystem::path(stream->TemporaryPath()).parent_path(), folder.Path());
    EXPECT_EQ(Entries(folder.Path()).size(), 2u);
    stream->Close();
    // Exactly three bytes remain, with no tail of the 5000 older ones.
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"image.png"});
#ifndef _WIN32
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The new file takes over the mode of the one it replaced. The mask drops the file type bits
    // that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
#endif
}

TEST(FileStream, AnUnfinishedReplacementLeavesTheOldFile) {
    TempFolder folder;
    const std::string path = folder / "keep";
    WriteFileBytes(path, {1, 2, 3});
    {
        auto discarded = TCStream::OpenReplacing(path);
        discarded->WriteBytes("xxxxxxxx", 8);
        // After Discard, Close still reports success but must not put the temporary file in the
        // target's place.
        discarded->Discard();
        EXPECT_EQ(discarded->Close(), 0);
    }
    {
        // A stream destroyed while still open counts as given up, as happens when an exception
        // unwinds the code that writes.
        auto abandoned = TCStream::OpenReplacing(path);
        abandoned->WriteBytes("yyyy", 4);
    }  // destroyed without Close
    EXPECT_EQ(ReadFileBytes(path), (Bytes{1, 2, 3}));
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"keep"});

    // A folder that does not exist gets nothing, not even a temporary file.
    EXPECT_FALSE(TCStream::OpenReplacing(folder / "missing/keep"));
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"keep"});
}

#ifndef _WIN32
// POSIX file-system semantics: open folders, links, modes and devices.

// A folder moved while a file in it is written takes the file along, as it
// would a file written in place; nothing is left behind under either name.
TEST(FileStream, AReplacementFollowsItsFolderWhenTheFolderMoves) {
    TempFolder work;
    const std::filesystem::path folder = work.Path() / "save";
    const std::filesystem::path moved = work.Path() / "moved";
    std::filesystem::create_directory(folder);
    auto stream = TCStream::OpenReplacing(folder / "image.png");
    ASSERT_TRUE(stream);
    // From here on the path given at opening leads nowhere, so a Close that looked it up again
    // would fail or lose the file.
    std::filesystem::rename(folder, moved);
    stream->WriteBytes("abc", 3);
    EXPECT_EQ(stream->Close(), 0);
    EXPECT_EQ(Entries(moved), std::vector<std::string>{"image.png"});
    EXPECT_EQ(ReadFileBytes(moved / "image.png"), (Bytes{'a', 'b', 'c'}));
    EXPECT_FALSE(std::filesystem::exists(folder));

    // Discarded after the move: the temporary file goes from the moved folder.
    auto discarded = TCStream::OpenReplacing(moved / "image.png");
    ASSERT_TRUE(discarded);
    // The second stream was opened under the name moved, which is now the stale one.
    std::filesystem::rename(moved, folder);
    discarded->WriteBytes("zz", 2);
    discarded->Discard();
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"image.png"});
    EXPECT_EQ(ReadFileBytes(folder / "image.png"), (Bytes{'a', 'b', 'c'}));
}

TEST(FileStream, ReplacingThroughALinkKeepsTheLink) {
    TempFolder folder;
    WriteFileBytes(folder / "real", {1});
    // The link's target is relative and so is resolved from the folder the link is in.
    std::filesystem::create_symlink("real", folder / "link");
    auto stream = TCStream::OpenReplacing(folder / "link");
    ASSERT_TRUE(stream);
    stream->WriteBytes("zz", 2);
    stream->Close();
    // A rename onto the link itself would turn it into a regular file and leave real with its old
    // byte.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
    EXPECT_EQ(ReadFileBytes(folder / "real"), (Bytes{'z', 'z'}));
}

TEST(FileStream, NewFilesFollowTheUmask) {
    TempFolder folder;
    // The umask belongs to the whole process, so it is put back right after the opening and before
    // any check can leave the test. The file's mode must therefore be settled when it is opened,
    // not at Close.
    const mode_t old = ::umask(027);
    auto stream = TCStream::OpenReplacing(folder / "fresh");
    ::umask(old);
    ASSERT_TRUE(stream);
    stream->Close();
    struct stat info {};
    ASSERT_EQ(::stat((folder / "fresh").c_str(), &info), 0);
    // The usual 0666 for new files without the bits in 027 is 0640.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(FileStream, AFullDeviceRaisesWriteExceptions) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Writes to this device fail as they do on a full disk.
    auto small = TCStream::OpenReplacing("/dev/full");
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->TemporaryPath().empty());  // a device is written directly
    small->WriteBytes("abc", 3);                   // still in the buffer
    // The failure appears only now, when the buffered bytes are written out, so a writer that
    // never calls Close would not hear of it.
    EXPECT_THROW(small->Close(), TStreamWriteException);

    auto large = TCStream::OpenFile("/dev/full", "wb");
    // Too large to wait in the buffer, so here WriteBytes itself throws.
    const Bytes block(200000, 1);
    EXPECT_THROW(large->WriteBytes(block.data(), static_cast<std::int32_t>(block.size())), TStreamWriteException);
}
#endif

// Registered by address for exactly its own lifetime. The destructor has to take it out again, or
// later openings in this process could call a dead object.
class RecordingFactory : public TStreamFactory {
public:
    RecordingFactory() { RegisterStreamFactory(this); }
    ~RecordingFactory() override { UnregisterStreamFactory(this); }
    bool Serves(const std::string& proto) const override { return proto == "mem" || proto == "web"; }
    StreamRef CreateStream(const StreamUrl&, const std::string& proto, const std::string& rest, bool readable,
                           bool writeable) override {
        // Noted before the decision below, so refused requests are listed too. Reading
        // MEM::Some::Thing is noted as mem|Some::Thing|r.
        calls.push_back(proto + "|" + rest + "|" + (readable ? "r" : "") + (writeable ? "w" : ""));
        // The protocol web passes Serves but gets no stream, which covers a factory that claims a
        // prefix and then fails.
        return proto == "mem" ? std::make_shared<TMemoryStream>(Bytes{42}) : nullptr;
    }
    std::vector<std::string> calls;
};

TEST(StreamOpen, StreamsAreWrappedAndOnlyDetachedOnClose) {
    auto inner = std::make_shared<ScriptedStream>();
    inner->size = 10;
    for (auto open : {OpenForReading, OpenForWriting}) {
        StreamRef wrapper = open(StreamRef(inner));
        ASSERT_TRUE(std::dynamic_pointer_cast<TStreamStream>(wrapper));
        std::uint8_t b[4];
        wrapper->ReadBytes(b, 4);
        // Moves the inner stream itself, since the wrapper works directly on it.
        wrapper->Seek(3);
        EXPECT_EQ(inner->Pos(), 3);
        // The inner stream stays its owner's: neither call may reach it, so both counters stay 0
        // and its position stays where the wrapper left it.
        wrapper->Close();
        wrapper->Discard();
        EXPECT_EQ(inner->closes, 0);
        EXPECT_EQ(inner->discards, 0);
        EXPECT_EQ(inner->Pos(), 3);
    }
}

TEST(StreamOpen, PathsOpenFilesAndProtoUrlsGoToTheFactories) {
    TempFolder folder;
#ifdef _WIN32
    const std::string name = "a.png";
#else
    const std::string name = "a\\b.png";  // a backslash is part of the name here
#endif
    WriteFileBytes(folder / name, {7});
    RecordingFactory factory;

    StreamRef file = OpenForReading(folder / name);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ReadByte(), 7);
    EXPECT_FALSE(OpenForReading(folder / "missing"));
    EXPECT_TRUE(factory.calls.empty());  // paths never reach the factories

    // The prefix is matched without regard to case and ends at the first double colon, so the rest
    // keeps both its case and its own double colon.
    StreamRef served = OpenForReading(std::string("MEM::Some::Thing"));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->ReadByte(), 42);
    // A factory's refusal is final. Falling back to a file of that name would create one and
    // return a stream.
    EXPECT_FALSE(OpenForWriting(std::string("web::x")));
    EXPECT_FALSE(OpenForReading(std::string("")));
    EXPECT_FALSE(OpenForReading(StreamRef()));
    // One entry for each of the four openings above, in their order.
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"mem|Some::Thing|r", "web|x|w", "||r", "||r"}));

    StreamRef written = OpenForWriting(folder / "new");
    ASSERT_TRUE(written);
    written->WriteBytes("hi", 2);
    // Closing comes before the file is read back, because written bytes may still be in the buffer
    // until then.
    written->Close();
    EXPECT_EQ(ReadFileBytes(folder / "new"), (Bytes{'h', 'i'}));
}

#ifndef _WIN32
// ":" is an ordinary character of a POSIX name.
TEST(StreamOpen, NamesWithDoubleColonsAreFilesUnlessAFactoryServesTheirPrefix) {
    TempFolder folder;
    RecordingFactory factory;
    // Everything before the double colon, folder path included, would be the prefix here. The
    // factory does not serve it, so the whole name is a path.
    const std::string name = folder / "a::b.png";
    StreamRef written = OpenForWriting(name);
    ASSERT_TRUE(written);
    written->WriteBytes("ok", 2);
    written->Close();
    EXPECT_EQ(ReadFileBytes(folder / "a::b.png"), (Bytes{'o', 'k'}));
    StreamRef read = OpenForReading(name);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ReadByte(), 'o');
    EXPECT_FALSE(OpenForReading(std::string("http::example")));  // no such file, no factory asked
    EXPECT_TRUE(factory.calls.empty());
}
#endif

}  // namespace
}  // namespace pngbleed
