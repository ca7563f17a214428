// The SOAP 1.1 envelope around an EWS operation: the header block the
// session's modes ask for, the operation element in the EWS messages
// namespace, and the operation's content from a text or a file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Where an envelope goes: a text in memory, or a file when one is given.
class EnvelopeSink {
public:
    explicit EnvelopeSink(std::string* text) : text_(text) {}
    explicit EnvelopeSink(FILE* file) : file_(file) {}
    void EmitText(std::string_view text);
    // False once a write to the file failed.
    bool ok() const { return ok_; }

private:
    std::string* text_ = nullptr;
    FILE* file_ = nullptr;
    bool ok_ = true;
};

// Everything before the operation's content: XML declaration, envelope start,
// header block, body start and the operation start tag with `attributes`
// (empty for none).
void EmitEnvelopeHead(EnvelopeSink& sink, const std::string& operation,
                      const std::string& attributes);
// The operation end tag, body end and envelope end.
void EmitEnvelopeTail(EnvelopeSink& sink, const std::string& operation);

// Text put into a request: & < > " ' as entities; control characters other
// than tab and line ends, and bytes that are not UTF-8, as '?'.
std::string XmlEscaped(const std::string& text);

// The body text with its first "#Delegate" replaced by the delegate mailbox
// element (removed when there is none).
std::string WithDelegateMailbox(std::string body);
