#include "image/stream_open.h"

#include <algorithm>
#include <vector>

#include "image/ascii_case.h"
#include "image/file_stream.h"
#include "image/stream_stream.h"

namespace pngbleed {

namespace {

std::vector<TStreamFactory*>& Factories() {
    // Process-wide: a factory registers once and serves every open of its prefix.
    static std::vector<TStreamFactory*> factories;
    return factories;
}

// The factory that serves proto, if one is registered.
TStreamFactory* FactoryFor(const std::string& proto) {
    for (TStreamFactory* factory : Factories())
        if (factory->Serves(proto)) return factory;
    return nullptr;
}

StreamRef AskFactories(const StreamUrl& url, const std::string& proto, const std::string& rest, bool readable,
                       bool writeable) {
    for (TStreamFactory* factory : Factories())
        if (StreamRef stream = factory->CreateStream(url, proto, rest, readable, writeable)) return stream;
    return nullptr;
}

StreamRef Open(const StreamUrl& url, bool writeable) {
    if (const auto* stream = std::get_if<StreamRef>(&url)) {
        if (*stream) return std::make_shared<TStreamStream>(*stream);
        return AskFactories(url, "", "", !writeable, writeable);
    }
    const std::string& text = std::get<std::string>(url);
    if (text.empty()) return AskFactories(url, "", "", !writeable, writeable);
    // "::" is legal in a file name: only a prefix that a registered factory
    // serves makes the text a stream address.
    if (const auto marker = text.find("::"); marker != std::string::npos) {
        const std::string proto = AsciiLowerCase(text.substr(0, marker));
        if (FactoryFor(proto)) return AskFactories(url, proto, text.substr(marker + 2), !writeable, writeable);
    }
    if (writeable) return TCStream::OpenReplacing(text);
    return TCStream::OpenFile(text, "rb");
}

}  // namespace

void RegisterStreamFactory(TStreamFactory* factory) { Factories().push_back(factory); }

void UnregisterStreamFactory(TStreamFactory* factory) {
    auto& factories = Factories();
    factories.erase(std::remove(factories.begin(), factories.end(), factory), factories.end());
}

StreamRef OpenForReading(const StreamUrl& url) { return Open(url, false); }

StreamRef OpenForWriting(const StreamUrl& url) { return Open(url, true); }

}  // namespace pngbleed
