#include "image/stream_open.h"

#include <algorithm>
#include <vector>

#include "image/file_stream.h"
#include "image/stream_stream.h"

namespace pngbleed {

namespace {

std::vector<TStreamFactory*>& Factories() {
    static std::vector<TStreamFactory*> factories;
    return factories;
}

StreamRef AskFactories(const StreamUrl& url, const std::string& proto, const std::string& rest, bool readable,
                       bool writeable) {
    for (TStreamFactory* factory : Factories())
        if (StreamRef stream = factory->CreateStream(url, proto, rest, readable, writeable)) return stream;
    return nullptr;
}

std::string AsciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

StreamRef Open(const StreamUrl& url, bool writeable) {
    if (const auto* stream = std::get_if<StreamRef>(&url)) {
        if (*stream) return std::make_shared<TStreamStream>(*stream);
        return AskFactories(url, "", "", !writeable, writeable);
    }
    const std::string& text = std::get<std::string>(url);
    if (text.empty()) return AskFactories(url, "", "", !writeable, writeable);
    const auto marker = text.find("::");
    if (marker == std::string::npos) {
        if (writeable) return TCStream::OpenReplacing(text);
        return TCStream::OpenFile(text, "rb");
    }
    return AskFactories(url, AsciiLower(text.substr(0, marker)), text.substr(marker + 2), !writeable, writeable);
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
