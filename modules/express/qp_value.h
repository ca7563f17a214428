// A property value of the task file in quoted-printable: '=' and every byte
// outside printable ASCII (tab and blank aside) as =XX, each line end of the
// text (CR LF, CR or LF) as =0D=0A, a blank or tab that ends the value as
// =XX. A line that would pass column 75 ends in a soft break ("=") and the
// value goes on at the start of the next line, as vCalendar 1.0 readers join
// it: a blank there would be read as part of the value. A soft break never
// splits an =XX triplet, and a blank never comes right before one (readers
// drop blanks that end an encoded line).
#pragma once

#include <cstddef>
#include <string>

class QpValueWriter {
public:
    // column: the characters already on the line (the property name and its
    // colon). Encoded text is appended to out.
    QpValueWriter(std::string& out, int column);

    void Put(const char* text, size_t size);
    // Ends the value and its line (LF).
    void Finish();

private:
    void Take(unsigned char byte);
    void Unit(const char* text, int width);
    void Encoded(unsigned char byte);

    std::string& out_;
    int column_;
    bool afterCr_ = false;
    int pendingBlank_ = -1;  // a blank or tab not yet known to end the value
};
