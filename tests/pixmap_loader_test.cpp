/*
 * Checks how a path or a stream is offered to the registered pixmap readers, using fake readers
 * and a fake stream source. Readers join a global list when built and leave it when destroyed, so
 * each test sets up the list simply by the order and lifetime of its FakeLoader objects. The
 * loader opens the stream through TrackingFactory, offers it to one reader after another from the
 * same starting position, and closes it. A Journal notes the readers called and the positions they
 * saw, while the factory counts streams opened and the stream counts its closes.
 */
#include "image/pixmap_loader.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "image/memory_stream.h"
#include "image/stream_open.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

using testing::TempFolder;
using testing::WriteFileBytes;

// What each fake reader does when offered a stream.
enum class Act { Refuse, Accept, ThrowRead, ThrowWrite, ThrowOther };

// Records, across all fakes, which reader was called, in order, and at
// which stream position; reads a few bytes before acting so that a missing
// rewind shows.
struct Journal {
    // One entry per call, the reader's name and the stream position, such as "r2@5".
    std::vector<std::string> calls;
};

// A reader that carries out one fixed Act. It keeps a reference to the journal, so the journal has
// to be declared before it and outlive it.
class FakeLoader : public TPixmapLoader {
public:
    FakeLoader(std::string name, Act act, Journal& journal) : _name(std::move(name)), _act(act), _journal(journal) {}

    PixmapRef LoadPixmap(TStream& stream) override {
        _journal.calls.push_back(_name + "@" + std::to_string(stream.Pos()));
        // Moves the stream on purpose, after the position was noted: without a rewind the next
        // reader would record a later position than this one.
        stream.ReadInt();
        switch (_act) {
        case Act::Refuse: return nullptr;
        case Act::Accept: return CreateChecked(1, 1, FORMAT_I8, 4);
        case Act::ThrowRead: throw TStreamReadException();
        case Act::ThrowWrite: throw TStreamWriteException();
        case Act::ThrowOther: throw std::runtime_error("reader bug");
        }
        // Not reached, as every Act returns or throws above; it gives the function a return value
        // after the switch.
        return nullptr;
    }

private:
    std::string _name;
    Act _act;
    Journal& _journal;
};

// Serves "track::N" urls with a memory stream that starts N bytes into its
// data and counts its closes; "track::-" gives a stream without position.
class TrackingStream : public TMemoryStream {
public:
    TrackingStream(std::int32_t start, bool positionless)
        : TMemoryStream(std::vector<std::uint8_t>(64, 0xAB)), _positionless(positionless) {
        Seek(start);
    }
    // A position of -1 stands for a stream that cannot tell where it is.
    std::int32_t Pos() override { return _positionless ? -1 : TMemoryStream::Pos(); }
    // Only counts and does not pass the call on to the base class; the comma makes the result 0
    // whatever the count is.
    std::int32_t Close() override { return ++closes, 0; }
    int closes = 0;

private:
    bool _positionless;
};

// Registered for exactly as long as the object lives, so a test gets the "track" urls by declaring
// one and leaves nothing behind for the next test.
class TrackingFactory : public TStreamFactory {
public:
    TrackingFactory() { RegisterStreamFactory(this); }
    ~TrackingFactory() override { UnregisterStreamFactory(this); }
    bool Serves(const std::string& proto) const override { return proto == "track"; }
    StreamRef CreateStream(const StreamUrl&, const std::string& proto, const std::string& rest, bool,
                           bool) override {
        if (proto != "track") return nullptr;
        ++opened;
        // The "-" is tested first because std::stoi throws on text without a number.
        last = std::make_shared<TrackingStream>(rest == "-" ? 0 : std::stoi(rest), rest == "-");
        return last;
    }
    // Shares ownership with the loader, so the close count can still be read after the load has
    // let go of the stream.
    std::shared_ptr<TrackingStream> last;
    int opened = 0;
};

TEST(PixmapLoader, TheReaderBuiltLastIsTriedFirstAndDestroyingOneUnlinksIt) {
    // The list is global, so the checks on its first and last entries hold only if it starts out
    // empty.
    ASSERT_EQ(FirstPixmapLoader(), nullptr) << "this program registers no real readers";
    Journal journal;
    auto first = std::make_unique<FakeLoader>("first", Act::Refuse, journal);
    auto second = std::make_unique<FakeLoader>("second", Act::Refuse, journal);
    auto third = std::make_unique<FakeLoader>("third", Act::Refuse, journal);
    EXPECT_EQ(FirstPixmapLoader(), third.get());
    EXPECT_EQ(third->_succ, second.get());
    EXPECT_EQ(second->_succ, first.get());
    EXPECT_EQ(first->_succ, nullptr);

    // Takes out the middle entry first, then the head, then the only one left, so each way of
    // relinking the list is covered.
    second.reset();
    EXPECT_EQ(FirstPixmapLoader(), third.get());
    EXPECT_EQ(third->_succ, first.get());
    third.reset();
    EXPECT_EQ(FirstPixmapLoader(), first.get());
    first.reset();
    EXPECT_EQ(FirstPixmapLoader(), nullptr);
}

TEST(PixmapLoader, EveryReaderGetsTheStreamRewoundUntilOneAccepts) {
    struct Case {
        std::vector<Act> acts;  // in construction order: the last is tried first
        bool loaded;
        std::vector<std::string> calls;
    };
    // In the fourth case r2 throws a write error and r1 a read error; both count as refusals, so
    // r0 is still asked and accepts. In the last case r2 accepts at once and r1, which would
    // accept too, is not called.
    const Case cases[] = {
        {{Act::Refuse, Act::Accept, Act::Refuse}, true, {"r2@5", "r1@5"}},
        {{Act::Accept, Act::Refuse, Act::Refuse}, true, {"r2@5", "r1@5", "r0@5"}},
        {{Act::Refuse, Act::Refuse, Act::Refuse}, false, {"r2@5", "r1@5", "r0@5"}},
        {{Act::Accept, Act::ThrowRead, Act::ThrowWrite}, true, {"r2@5", "r1@5", "r0@5"}},
        {{Act::Refuse, Act::Accept, Act::Accept}, true, {"r2@5"}},
    };
    TrackingFactory factory;
    for (const Case& c : cases) {
        Journal journal;
        std::vector<std::unique_ptr<FakeLoader>> loaders;
        for (std::size_t i = 0; i < c.acts.size(); ++i) {
            const std::string name = std::string("r").append(std::to_string(i));
            loaders.push_back(std::make_unique<FakeLoader>(name, c.acts[i], journal));
        }
        // The data begins at offset 5: readers are handed it there, not at 0.
        PixmapRef pixmap = LoadPixmapFromPath(std::string("track::5"));
        EXPECT_EQ(pixmap != nullptr, c.loaded);
        EXPECT_EQ(journal.calls, c.calls);
        ASSERT_TRUE(factory.last);
        EXPECT_EQ(factory.last->closes, 1);
        EXPECT_EQ(factory.opened, 1);  // one stream serves every reader
        // The factory outlives the cases, so its count has to start again for each one.
        factory.opened = 0;
        while (!loaders.empty()) loaders.pop_back();  // newest first, as the list is a stack
    }
}

TEST(PixmapLoader, AnotherExceptionEndsTheLoadButTheStreamIsStillClosed) {
    TrackingFactory factory;
    Journal journal;
    FakeLoader last("last", Act::Accept, journal);
    // Built last and therefore tried first. Its exception is neither a read nor a write error, so
    // it must reach the caller, and the reader after it must not be asked.
    FakeLoader broken("broken", Act::ThrowOther, journal);
    EXPECT_THROW(LoadPixmapFromPath(std::string("track::0")), std::runtime_error);
    EXPECT_EQ(journal.calls, std::vector<std::string>{"broken@0"});
    EXPECT_EQ(factory.last->closes, 1);
}

TEST(PixmapLoader, NoReaderIsCalledWhenThereIsNothingToRead) {
    TrackingFactory factory;
    Journal journal;
    FakeLoader reader("reader", Act::Accept, journal);
    TempFolder folder;
    // Three ways to have nothing to read: a file that does not exist, a prefix that no factory
    // serves, and a stream that opens but has no position. Only the last creates a stream, and it
    // still has to be closed once.
    EXPECT_EQ(LoadPixmapFromPath(folder / "missing.png"), nullptr);
    EXPECT_EQ(LoadPixmapFromPath(std::string("nobody::x")), nullptr);
    EXPECT_EQ(LoadPixmapFromPath(std::string("track::-")), nullptr);
    EXPECT_EQ(factory.last->closes, 1);
    EXPECT_TRUE(journal.calls.empty());
}

TEST(PixmapLoader, FilesAndStreamsAreLoadedFromTheirStart) {
    Journal journal;
    FakeLoader accept("accept", Act::Accept, journal);
    FakeLoader refuse("refuse", Act::Refuse, journal);
    TempFolder folder;
    // An empty file still counts as something to read: it opens, and both readers are called at
    // position 0.
    WriteFileBytes(folder / "empty.png", {});
    EXPECT_TRUE(LoadPixmapFromPath(folder / "empty.png"));

    // A stream handed in is read from where it stands and left open.
    auto memory = std::make_shared<TMemoryStream>(std::vector<std::uint8_t>(20, 1));
    memory->Seek(7);
    EXPECT_TRUE(LoadPixmapFromPath(StreamRef(memory)));
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"refuse@0", "accept@0", "refuse@7", "accept@7"}));
    // Shows that the stream is still usable after the load. Every byte in it is 1, so this says
    // nothing about the position it was left at.
    EXPECT_EQ(memory->ReadByte(), 1);
}

}  // namespace
}  // namespace pngbleed
