// The predefined command templates: six fixed texts.

#include "editor/core/Templates.h"

#include <initializer_list>

#include "platform/text.h"

namespace znx::editor {
namespace {

struct TTemplate {
    const char* Caption;
    std::initializer_list<const char*> Lines;
};

// Does no range check of its own; both public lookups test Index against Count first.
const TTemplate& Template(int Index) {
    static const TTemplate Templates[] = {
        {"Zálohování databáze CS", {"backup database <jmeno_databaze>", "to disk = '<cesta>' with init"}},
        {"Zálohování složky s daty", {"BACKUP [DATA|PRG|REPORT] <slozka_s_archivem>"}},
        {"Vymazání označovacích záznamů pro eKlient", {"delete from ek_selection where VYTVORENI < Getdate()-2"}},
        {"Odstranění vymazaných záznamů (komprimace dat) CS", {"dbcc shrinkdatabase (<jmeno_databaze> , 10)"}},
        {"Zálohování sdílené složky SHARED", {"BACKUP SHARED <slozka_s_archivem>"}},
        {"Hromadné zálohování databází Koral, Kastelán, Kuryr",
         {"DECLARE @CATALOG_NAME VARCHAR(255),", "@MyCursor CURSOR,", "@BACKUPSTR VARCHAR(1000),",
          "@CESTAZALOHY VARCHAR(1000)", "SET @CESTAZALOHY='<slozka_s_archivem>'",
          "SET @MyCursor = CURSOR LOCAL FAST_FORWARD FOR", "SELECT name FROM sysdatabases",
          "WHERE SUBSTRING(name, 1, 3)='_SP' OR name in ('KASTELAN','znxisds')", "OPEN @MyCursor",
          "FETCH NEXT FROM @MyCursor INTO @CATALOG_NAME", "WHILE @@FETCH_STATUS = 0", "BEGIN",
          "SET @BACKUPSTR='BACKUP DATABASE '+@CATALOG_NAME+' TO DISK='''+@CESTAZALOHY+@CATALOG_NAME+'.BAK'' WITH INIT'",
          "Execute(@BACKUPSTR)", "FETCH NEXT FROM @MyCursor INTO @CATALOG_NAME", "END", "CLOSE @MyCursor",
          "DEALLOCATE @MyCursor"}},
    };
    return Templates[Index];
}

// Must equal the number of entries in the table above, because the lookups check against this
// constant rather than the array's size.
constexpr int Count = 6;

} // namespace

// The same constant bounds the lookups, so every index below this count has a caption and lines.
int TemplateCount() { return Count; }

// An out-of-range index gives an empty caption; otherwise the caption is converted to the system
// code page.
std::string TemplateCaption(int Index) {
    if (Index < 0 || Index >= Count) return {};
    return SysText(Template(Index).Caption);
}

// An out-of-range index gives an empty list; otherwise each line is converted to the system code
// page on its own, in table order.
TStrings TemplateLines(int Index) {
    TStrings lines;
    if (Index < 0 || Index >= Count) return lines;
    for (const char* line : Template(Index).Lines) lines.push_back(SysText(line));
    return lines;
}

} // namespace znx::editor
