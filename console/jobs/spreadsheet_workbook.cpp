/*
 * Writes a SpreadsheetML workbook in three parts. WriteWorkbookHeader opens the workbook, sizes
 * the table and writes the title row; callers then write Row elements built from SheetCell;
 * WriteWorkbookClosing ends the table and freezes the title row.
 */
#include "spreadsheet_workbook.h"

#include "master_log.h"
#include "report_text.h"

std::string SheetCell(std::string_view type, std::string_view value, int index) {
    // Index 0 leaves the cell in the next column; StringCell("a<b", 3) yields <Cell
    // ss:Index="3"><Data ss:Type="String">a&lt;b</Data></Cell>.
    std::string cell = index ? FormatLine("<Cell ss:Index=\"%d\">", index) : std::string("<Cell>");
    return cell + "<Data ss:Type=\"" + std::string(type) + "\">" + XmlEscape(value, true) + "</Data></Cell>";
}

void WriteWorkbookHeader(std::ostream& out, std::span<const SheetColumn> columns, int rowCount) {
    out << "<?xml version=\"1.0\"?>\n"
        << "<?mso-application progid=\"Excel.Sheet\"?>\n"
        << "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
        << " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
        << " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n"
        << " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
        << " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n"
        << " <Styles>\n  <Style ss:ID=\"s62\">\n   <Alignment ss:Vertical=\"Top\"/>\n  </Style>\n </Styles>\n"
        << " <Worksheet ss:Name=\"Sheet1\">\n"
        << "  <Table ss:ExpandedColumnCount=\"" << columns.size() << "\" ss:ExpandedRowCount=\"" << rowCount
        << "\" x:FullColumns=\"1\" x:FullRows=\"1\" ss:DefaultRowHeight=\"14.4\">\n";
    // One Column per entry sets its width. ExpandedColumnCount above equals their count, and
    // ExpandedRowCount is written before any row, so the caller must know the total in advance.
    for (const SheetColumn& c : columns)
        out << "   <Column ss:AutoFitWidth=\"0\" ss:Width=\"" << c.width << "\"/>\n";
    out << "   <Row ss:AutoFitHeight=\"0\" ss:Height=\"25.8\">";
    // The title cells use style s62, which aligns them to the top.
    for (const SheetColumn& c : columns)
        out << "<Cell ss:StyleID=\"s62\"><Data ss:Type=\"String\">" << c.title << "</Data></Cell>";
    out << "</Row>\n";
}

void WriteWorkbookClosing(std::ostream& out) {
    // Must follow the last row, since it closes the Table the header opened; SplitHorizontal and
    // TopRowBottomPane at 1 keep row one frozen.
    out << "  </Table>\n"
        << "  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">\n"
        << "   <Selected/>\n   <FreezePanes/>\n   <FrozenNoSplit/>\n"
        << "   <SplitHorizontal>1</SplitHorizontal>\n   <TopRowBottomPane>1</TopRowBottomPane>\n"
        << "   <ActivePane>2</ActivePane>\n"
        << "   <Panes>\n    <Pane>\n     <Number>3</Number>\n    </Pane>\n"
        << "    <Pane>\n     <Number>2</Number>\n     <ActiveRow>0</ActiveRow>\n    </Pane>\n"
        << "   </Panes>\n  </WorksheetOptions>\n </Worksheet>\n</Workbook>\n";
}
