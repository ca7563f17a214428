// Address texts of Internet headers: splitting a list into addresses, an
// address into name and mailbox, and building a mailbox for a bare name.
#include "text_buffer.h"
#include "velcore_intl.h"

#include <cctype>
#include <string>
#include <string_view>

namespace velcore_intl {

namespace {

std::string_view Trim(std::string_view Text) {
    const size_t First = Text.find_first_not_of(" \t\r\n");
    if (First == std::string_view::npos) return {};
    const size_t Last = Text.find_last_not_of(" \t\r\n");
    return Text.substr(First, Last - First + 1);
}

// The position of the first C outside quotes, angle brackets and comments
// at or after From, or npos.
size_t FindOutside(std::string_view Text, std::string_view Chars, size_t From = 0) {
    bool Quoted = false;
    int Comment = 0;
    bool Angle = false;
    for (size_t I = From; I < Text.size(); ++I) {
        const char C = Text[I];
        if (Quoted) {
            if (C == '\\') ++I;
            else if (C == '"') Quoted = false;
            continue;
        }
        if (Comment > 0) {
            if (C == '\\') ++I;
            else if (C == '(') ++Comment;
            else if (C == ')') --Comment;
            continue;
        }
        if (Chars.find(C) != std::string_view::npos && !Angle) return I;
        if (C == '"') Quoted = true;
        else if (C == '(') Comment = 1;
        else if (C == '<') Angle = true;
        else if (C == '>') Angle = false;
    }
    return std::string_view::npos;
}

// A quoted display name without its quotes and escapes.
std::string Unquoted(std::string_view Name) {
    if (Name.size() < 2 || Name.front() != '"' || Name.back() != '"') return std::string(Name);
    std::string Out;
    for (size_t I = 1; I + 1 < Name.size(); ++I) {
        if (Name[I] == '\\' && I + 2 < Name.size()) ++I;
        Out += Name[I];
    }
    return Out;
}

std::string Lowered(std::string_view Text) {
    std::string Out;
    for (const char C : Text)
        if (C != ' ' && C != '\t' && C != '"' && C != '\'')
            Out += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Out;
}

std::string Initial(std::string_view Name) {
    return Name.empty() ? std::string() : Lowered(Name.substr(0, 1));
}

}  // namespace

}  // namespace velcore_intl

using namespace velcore_intl;

int com_ExtractMIMEAddr(const char* Text, char* Name, size_t NameCap, char* Address,
                        size_t AddressCap) {
    CopyText(Name, NameCap, "");
    CopyText(Address, AddressCap, "");
    if (!Text) return 0;
    const std::string_view Whole = Trim(Text);
    std::string_view NamePart;
    std::string_view AddressPart;
    const size_t Open = FindOutside(Whole, "<");
    const size_t Paren = FindOutside(Whole, "(");
    if (Open != std::string_view::npos) {
        const size_t Close = Whole.find('>', Open);
        AddressPart = Whole.substr(Open + 1, (Close == std::string_view::npos ? Whole.size() : Close) - Open - 1);
        NamePart = Whole.substr(0, Open);
    } else if (Paren != std::string_view::npos) {
        AddressPart = Whole.substr(0, Paren);
        const size_t Close = Whole.rfind(')');
        const size_t End = Close == std::string_view::npos || Close < Paren ? Whole.size() : Close;
        NamePart = Whole.substr(Paren + 1, End - Paren - 1);
    } else if (Whole.find('@') == std::string_view::npos &&
               Whole.find_first_of(" \t\"") != std::string_view::npos) {
        // A bare display name, as some systems write a recipient without mailbox.
        NamePart = Whole;
    } else {
        AddressPart = Whole;
    }
    NamePart = Trim(NamePart);
    AddressPart = Trim(AddressPart);
    CopyText(Name, NameCap, Unquoted(NamePart));
    CopyText(Address, AddressCap, AddressPart);
    return !NamePart.empty() || !AddressPart.empty();
}

int com_Extract_Adr(const char** Cursor, char* Out, size_t OutCap) {
    CopyText(Out, OutCap, "");
    if (!Cursor || !*Cursor) return 0;
    const std::string_view Rest(*Cursor);
    size_t End = FindOutside(Rest, ",;");
    if (End == std::string_view::npos) End = Rest.size();
    std::string_view Address = Rest.substr(0, End);
    // A group "Team: a@b, c@d;" lists its members: the group's name goes.
    const size_t Colon = FindOutside(Address, ":");
    if (Colon != std::string_view::npos) Address = Address.substr(Colon + 1);
    CopyText(Out, OutCap, Trim(Address));
    *Cursor += End < Rest.size() ? End + 1 : End;
    return Trim(std::string_view(*Cursor)).find_first_not_of(",;") != std::string_view::npos;
}

int com_NameConvert(const char* Name, const char* Format, char* First, size_t FirstCap,
                    char* Last, size_t LastCap, char* Address, size_t AddressCap,
                    mdat* Record) {
    CopyText(First, FirstCap, "");
    CopyText(Last, LastCap, "");
    CopyText(Address, AddressCap, "");
    if (!Name) return 0;
    std::string_view Whole = Trim(Name);
    if (Whole.size() >= 2 && Whole.front() == '"' && Whole.back() == '"')
        Whole = Trim(Whole.substr(1, Whole.size() - 2));

    std::string_view FirstName;
    std::string_view LastName;
    const size_t Comma = Whole.find(',');
    const size_t Blank = Whole.find_last_of(" \t");
    if (Comma != std::string_view::npos) {
        LastName = Trim(Whole.substr(0, Comma));
        FirstName = Trim(Whole.substr(Comma + 1));
    } else if (Blank != std::string_view::npos) {
        FirstName = Trim(Whole.substr(0, Blank));
        LastName = Trim(Whole.substr(Blank + 1));
    } else {
        LastName = Whole;
    }
    CopyText(First, FirstCap, FirstName);
    CopyText(Last, LastCap, LastName);

    const std::string_view Pattern = Format ? Format : "";
    if (Pattern.find('@') == std::string_view::npos) return 0;
    std::string Built;
    for (size_t I = 0; I < Pattern.size(); ++I) {
        const std::string_view Tail = Pattern.substr(I);
        if (StartsWithNoCase(Tail, "/fn")) Built += Lowered(FirstName);
        else if (StartsWithNoCase(Tail, "/ln")) Built += Lowered(LastName);
        else if (StartsWithNoCase(Tail, "/fi")) Built += Initial(FirstName);
        else if (StartsWithNoCase(Tail, "/li")) Built += Initial(LastName);
        else {
            Built += Pattern[I];
            continue;
        }
        I += 2;
    }
    CopyText(Address, AddressCap, Built);
    if (Record) CopyText(Record->Email, sizeof Record->Email, Built);
    return 1;
}
