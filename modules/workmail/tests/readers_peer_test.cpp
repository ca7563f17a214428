#include "answer_readers.h"
#include "answer_writer.h"

#include "soap_check.h"
#include "workmail_fixture.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>

namespace {

// The answer as the transport leaves it in the answer file.
std::string LaidOut(const std::string& answer) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    AnswerLayout layout;
    layout.Begin(out);
    layout.Write(answer.data(), answer.size());
    std::fclose(out);
    std::string laid(text, size);
    std::free(text);
    return laid;
}

// The text of the first element with this local name in the types namespace
// under the prefix t (the form EWS servers answer in, and so the form the
// readers look for); false when it is missing or holds elements.
bool FirstTextElement(const xmlNode* node, const char* name, std::string* value) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (!std::strcmp(reinterpret_cast<const char*>(node->name), name) && node->ns &&
            node->ns->prefix && !std::strcmp(reinterpret_cast<const char*>(node->ns->prefix), "t") &&
            !std::strcmp(reinterpret_cast<const char*>(node->ns->href), ewsmock::kTypesNs)) {
            for (const xmlNode* child = node->children; child; child = child->next)
                if (child->type == XML_ELEMENT_NODE) return false;
            xmlChar* content = xmlNodeGetContent(node);
            *value = content ? reinterpret_cast<const char*>(content) : "";
            xmlFree(content);
            return true;
        }
        if (FirstTextElement(node->children, name, value)) return true;
    }
    return false;
}

// Our readers read the values that libxml2 reads from the documentation's
// answers, sent compact as a server does and laid out by the answer writer.
TEST(ReadersPeer, ValuesOfTheDocumentationAnswers) {
    const auto samples = EwsSampleAnswers();
    if (samples.empty()) FAIL() << "tests/data/ews-ms-docs is absent";
    const char* elements[] = {"Subject", "DisplayName", "Name", "ItemClass", "DateTimeCreated",
                              "Start", "End", "Location", "TotalCount", "ContentType", "Size",
                              "EmailAddress", "Id", "ChildFolderCount"};
    int compared = 0;
    for (const auto& path : samples) {
        const std::string answer = ewsmock::CompactAnswer(ReadWholeFile(path.string()));
        if (answer.empty()) continue;  // two samples are not well-formed
        xmlDoc* doc = xmlReadMemory(answer.data(), static_cast<int>(answer.size()), "a.xml", nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        ASSERT_NE(doc, nullptr) << path;
        const std::string laid = LaidOut(answer);
        for (const char* element : elements) {
            std::string expected;
            if (!FirstTextElement(xmlDocGetRootElement(doc), element, &expected)) continue;
            // Our reader takes a value up to the next tag; libxml2 joins the
            // text of child elements too.
            if (expected.empty()) continue;
            char ours[4096];
            const int found = GetElementText(laid.c_str(), element, ours, sizeof ours, nullptr);
            if (expected.find('\n') != std::string::npos) continue;  // a value over several lines
            EXPECT_EQ(found, 1) << path << " " << element;
            EXPECT_EQ(std::string(ours), expected) << path << " " << element;
            ++compared;
        }
        xmlFreeDoc(doc);
    }
    EXPECT_GT(compared, 40);
}

}  // namespace
