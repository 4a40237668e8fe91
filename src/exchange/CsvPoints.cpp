#include "CsvPoints.h"

#include "base/TextCodec.h"
#include "res/StringTable.h"
#include "table/CellText.h"
#include "table/SurveyRecord.h"
#include "table/TableDoc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace marvex
{
namespace
{

std::string Quoted(const std::string& text, char separator)
{
    const bool needs = text.find_first_of(std::string{separator, '"', '\r', '\n'}) !=
                           std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!needs)
        return text;
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

// The measurement columns: angles as the grid shows them in their unit,
// lengths in metres; a column the record's kind has not stays empty.
const struct
{
    const char* title;
    unsigned fieldId;
    bool angle;
} kObservationColumns[] = {
    {"ha", FIELD_HA_DMS, true},     {"v", FIELD_V_DMS, true},  {"dist_m", FIELD_DIST_H, false},
    {"h0_m", FIELD_H0, false},      {"d0_m", FIELD_D0, false}, {"height_m", FIELD_HEIGHT, false},
};

std::string CellText(CTableDoc& doc, unsigned fieldId, bool angle)
{
    std::u16string text;
    if (angle)
        return FormatAngleText(doc, fieldId, text, kCellTextChars, u'.') ? Trim(ToUtf8(text))
                                                                          : std::string();
    if (!FormatLengthText(doc, fieldId, text, kCellTextChars, u'.'))
        return {};
    std::int32_t mm = kEmptyLength;
    doc.GetField(fieldId, &mm, sizeof mm);
    return MetresText(mm);
}

} // namespace

std::string CsvObservationRows(CTableDoc& doc, const ExportOptions& options)
{
    std::string out;
    const char sep = options.separator;
    const std::uint32_t current = doc.GetCurrentIndex();
    for (std::uint32_t i = 0; i < doc.GetRecordCount(); ++i)
    {
        doc.SelectRecord(i);
        std::uint8_t digits[6] = {};
        for (unsigned d = FIELD_D1; d <= FIELD_D5; ++d)
            doc.GetField(d, &digits[d], 1);
        if (digits[FIELD_D2] == 2)
            continue;
        char16_t name[kNameLength + 1] = {};
        char16_t note[kNoteLength + 1] = {};
        doc.GetField(FIELD_NAME, name, kNameLength + 1);
        doc.GetField(FIELD_NOTE, note, kNoteLength + 1);
        std::string code;
        for (unsigned d = FIELD_D1; d <= FIELD_D5; ++d)
            code += static_cast<char>('0' + digits[d]);
        static const char* const kAngleUnits[] = {"dms", "deg", "gon", ""};
        out += Quoted(ToUtf8(name), sep) + sep + sep + sep + sep + code + sep +
               Quoted(ToUtf8(note), sep) + sep + kAngleUnits[digits[FIELD_D3] & 3];
        for (const auto& column : kObservationColumns)
            out += sep + Quoted(CellText(doc, column.fieldId, column.angle), sep);
        out += "\r\n";
    }
    doc.SelectRecord(current);
    return out;
}

namespace
{

// ---- reading

enum class Role
{
    Skip,
    Name,
    X,
    Y,
    E,
    N,
    H,
    Code,
    Note,
    AngleUnit, // our own export's measurement rows
};

std::string Lower(std::string text)
{
    // ASCII and the Cyrillic of headers; enough to match role names.
    std::u16string wide = FromUtf8(text);
    for (char16_t& c : wide)
    {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        else if (c >= u'А' && c <= u'Я')
            c = static_cast<char16_t>(c + 32);
    }
    return ToUtf8(wide);
}

std::optional<Role> RoleOfName(std::string name)
{
    name = Lower(Trim(name));
    // Units written after the role: "x_m", "h (m)", "y, м".
    for (const char* suffix : {"_m", "(m)", "[m]", "(м)", "[м]", ",m", ",м", " m", " м"})
    {
        const std::string s = suffix;
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
            name = Trim(name.substr(0, name.size() - s.size()));
    }
    // "Point ID", "point_name", "Номер точки": blanks and joiners say nothing.
    std::string joined;
    for (const char c : name)
        if (c != ' ' && c != '_' && c != '-' && c != '.')
            joined += c;
    if (joined != "-")
        name = joined;
    static const std::pair<const char*, Role> kNames[] = {
        {"pointid", Role::Name},
        {"pointname", Role::Name},
        {"pointno", Role::Name},
        {"pointnumber", Role::Name},
        {"ptid", Role::Name},
        {"ptname", Role::Name},
        {"station", Role::Name},
        {"имяточки", Role::Name},
        {"номерточки", Role::Name},
        {"angleunit", Role::AngleUnit},
        {"name", Role::Name},
        {"point", Role::Name},
        {"pt", Role::Name},
        {"id", Role::Name},
        {"number", Role::Name},
        {"имя", Role::Name},
        {"пункт", Role::Name},
        {"точка", Role::Name},
        {"номер", Role::Name},
        // The number sign heads the point's number in Russian lists, and
        // Н (Cyrillic) its height beside Х and У.
        {"№", Role::Name},
        {"н", Role::H},
        {"x", Role::X},
        {"y", Role::Y},
        {"х", Role::X},
        {"у", Role::Y},
        {"e", Role::E},
        {"east", Role::E},
        {"easting", Role::E},
        {"восток", Role::E},
        {"n", Role::N},
        {"north", Role::N},
        {"northing", Role::N},
        {"север", Role::N},
        {"lon", Role::E},
        {"long", Role::E},
        {"longitude", Role::E},
        {"долгота", Role::E},
        {"lat", Role::N},
        {"latitude", Role::N},
        {"широта", Role::N},
        {"h", Role::H},
        {"z", Role::H},
        {"elev", Role::H},
        {"elevation", Role::H},
        {"height", Role::H},
        {"высота", Role::H},
        {"отметка", Role::H},
        {"code", Role::Code},
        {"код", Role::Code},
        {"type", Role::Code},
        {"тип", Role::Code},
        {"note", Role::Note},
        {"desc", Role::Note},
        {"description", Role::Note},
        {"comment", Role::Note},
        {"примечание", Role::Note},
        {"описание", Role::Note},
        {"-", Role::Skip},
    };
    for (const auto& [text, role] : kNames)
        if (name == text)
            return role;
    return std::nullopt;
}

std::vector<std::string> SplitFields(std::string_view line, char sep)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (quoted)
        {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                field += line[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        }
        else if (c == '"' && Trim(field).empty())
        {
            quoted = wasQuoted = true;
            field.clear();
        }
        else if (c == sep || (sep == ' ' && c == '\t'))
        {
            // Blanks between fields are one separator.
            if (sep == ' ' && field.empty() && !wasQuoted)
                continue;
            fields.push_back(wasQuoted ? field : Trim(field));
            field.clear();
            wasQuoted = false;
        }
        else
            field += c;
    }
    if (!(sep == ' ' && field.empty() && !wasQuoted))
        fields.push_back(wasQuoted ? field : Trim(field));
    return fields;
}

// A coordinate as written by hand or by other programs: "." or, unless the
// comma separates fields, ",".
bool ParseNumber(std::string text, char sep, double& value)
{
    if (sep != ',' && text.find('.') == std::string::npos)
        std::replace(text.begin(), text.end(), ',', '.');
    std::string_view view = text;
    if (!view.empty() && view.front() == '+')
        view.remove_prefix(1);
    const char* end = view.data() + view.size();
    auto [ptr, ec] = std::from_chars(view.data(), end, value);
    // Too large or too small for a double is no coordinate either.
    return !view.empty() && ec == std::errc() && ptr == end;
}

struct Line
{
    std::size_t number;
    std::string_view text;
};

std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t number = 0;
    while (!text.empty())
    {
        ++number;
        const std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
        if (!text.empty() && text.front() == '\r')
            text.remove_prefix(1);
        if (!text.empty() && text.front() == '\n')
            text.remove_prefix(1);
        std::string_view trimmed = line;
        while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
            trimmed.remove_prefix(1);
        // "#" opens a comment only above the data: below, "#5" may be a name.
        if (trimmed.empty() || (lines.empty() && trimmed.front() == '#'))
            continue;
        lines.push_back({number, line});
    }
    return lines;
}

// The separator that cuts most of the first lines into as many fields (two
// or more) as the first; blanks when none does.
char DetectSeparator(const std::vector<Line>& lines)
{
    const std::size_t sample = std::min<std::size_t>(lines.size(), 20);
    char best = ' ';
    std::size_t bestScore = 0;
    for (const char sep : {'\t', ';', ',', '|'})
    {
        const std::size_t first = sample ? SplitFields(lines[0].text, sep).size() : 0;
        if (first < 2)
            continue;
        std::size_t score = 0;
        for (std::size_t i = 0; i < sample; ++i)
            score += SplitFields(lines[i].text, sep).size() == first;
        if (score > bestScore)
        {
            best = sep;
            bestScore = score;
        }
    }
    return best;
}

bool IsNumber(const std::string& text, char sep)
{
    double value = 0;
    return ParseNumber(text, sep, value) && std::isfinite(value);
}

// Roles from the numbers of the first row, only where they leave no doubt:
// a name, then x and y (and h); or four numbers, the first a point number.
// Any other layout (a number that may be a code or a height, a numeric name
// before only two coordinates) is for the user to name.
std::optional<std::vector<Role>> RolesFromNumbers(const std::vector<std::string>& row, char sep)
{
    std::vector<bool> numeric;
    for (const std::string& field : row)
        numeric.push_back(IsNumber(field, sep));
    std::size_t run = 0;
    const std::size_t from = numeric.empty() || numeric[0] ? 0 : 1;
    while (from + run < row.size() && numeric[from + run])
        ++run;
    const bool trailingNumbers =
        std::find(numeric.begin() + std::ptrdiff_t(std::min(row.size(), from + run)),
                  numeric.end(), true) != numeric.end();
    if (trailingNumbers)
        return std::nullopt;
    std::vector<Role> roles;
    // Without a header the easting comes first, as CAD writes it.
    if (from == 1 && (run == 2 || run == 3))
        roles = {Role::Name, Role::E, Role::N};
    else if (from == 0 && run == 4 && row.size() == 4)
        roles = {Role::Name, Role::E, Role::N};
    else if (from == 0 && run == 2 && row.size() == 2)
        roles = {Role::E, Role::N};
    else
        return std::nullopt;
    if (from + run > 3 || (from == 0 && run == 4))
        roles.push_back(Role::H);
    for (const Role role : {Role::Code, Role::Note})
        if (roles.size() < row.size())
            roles.push_back(role);
    if (roles.size() < row.size())
        return std::nullopt;
    return roles;
}

std::string RoleName(Role role)
{
    switch (role)
    {
    case Role::Skip: return "-";
    case Role::Name: return FormatUtf8(IDS_PTS_ROLE_NAME);
    case Role::X: return "X";
    case Role::Y: return "Y";
    case Role::E: return FormatUtf8(IDS_PTS_ROLE_EAST);
    case Role::N: return FormatUtf8(IDS_PTS_ROLE_NORTH);
    case Role::H: return "h";
    case Role::Code: return FormatUtf8(IDS_PTS_ROLE_CODE);
    case Role::Note: return FormatUtf8(IDS_PTS_ROLE_NOTE);
    case Role::AngleUnit: return "angle_unit";
    }
    return "";
}

enum class Encoding
{
    Utf8,
    Utf16Le,
    Utf16Be,
    Cp866,
    Cp1251,
};

const char* EncodingName(Encoding encoding)
{
    switch (encoding)
    {
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf16Le: return "UTF-16LE";
    case Encoding::Utf16Be: return "UTF-16BE";
    case Encoding::Cp866: return "CP866";
    case Encoding::Cp1251: return "Windows-1251";
    }
    return "";
}

bool IsUtf16(Encoding encoding)
{
    return encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
}

// The text in UTF-8, read in the encoding the user names, its byte order
// mark names, or its bytes show: valid UTF-8 is taken as such, other bytes
// as the code page whose reading looks more like Russian text. A note says
// which was taken whenever the file is not plain ASCII.
bool DecodeText(std::string_view bytes, const std::string& forced, const InputNames& names,
                std::string& utf8, ImportResult& result, std::string& error)
{
    std::optional<Encoding> named;
    if (forced == "utf-8")
        named = Encoding::Utf8;
    else if (forced == "utf-16")
        named = Encoding::Utf16Le;
    else if (forced == "cp866")
        named = Encoding::Cp866;
    else if (forced == "cp1251")
        named = Encoding::Cp1251;
    else if (!forced.empty())
    {
        error = FormatUtf8(IDS_PTS_UNKNOWN_ENCODING, {forced, names.encoding});
        return false;
    }
    std::optional<Encoding> marked;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        marked = Encoding::Utf8;
    else if (bytes.substr(0, 2) == "\xFF\xFE")
        marked = Encoding::Utf16Le;
    else if (bytes.substr(0, 2) == "\xFE\xFF")
        marked = Encoding::Utf16Be;
    auto family = [](Encoding e) { return IsUtf16(e) ? Encoding::Utf16Le : e; };
    if (named && marked && family(*named) != family(*marked))
    {
        error = FormatUtf8(IDS_PTS_ENCODING_MARK_DIFFERS,
                           {EncodingName(*marked), forced, names.encoding});
        return false;
    }
    if (marked)
        bytes.remove_prefix(*marked == Encoding::Utf8 ? 3 : 2);
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    Encoding encoding = Encoding::Utf8;
    unsigned how = IDS_PTS_ENCODING;
    bool doubtful = false;
    if (marked)
    {
        encoding = *marked;
        how = named ? IDS_PTS_ENCODING_NAMED_AND_MARKED : IDS_PTS_ENCODING_MARKED;
    }
    else if (named)
    {
        encoding = *named;
        // Without a mark, the byte order shows in where ASCII's zero bytes fall.
        if (encoding == Encoding::Utf16Le)
        {
            std::size_t even = 0, odd = 0;
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (bytes[i] == '\0')
                    ++(i % 2 ? odd : even);
            if (even > odd)
                encoding = Encoding::Utf16Be;
        }
        how = IDS_PTS_ENCODING_NAMED;
    }
    else if (bytes.find('\0') != std::string_view::npos)
    {
        error = FormatUtf8(IDS_PTS_ZERO_BYTES, {names.encoding});
        return false;
    }
    else
    {
        bool valid = false;
        const std::u16string wide = FromUtf8(bytes, &valid);
        // CP866 text is now and then valid UTF-8 ("ёлка" is one character
        // of a far plane): its small letters р..я lead sequences of three
        // and four bytes, never of two, as Cyrillic and Latin letters do.
        const bool noLetters = std::none_of(wide.begin(), wide.end(), [](char16_t c) {
            return (c >= 0x80 && c < 0x800) || (c >= 0x2000 && c < 0x2200);
        });
        if (!valid || (!ascii && noLetters))
        {
            const CodePageGuess guess = GuessCyrillicCodePage(bytes);
            // Either reading may be the wrong one.
            doubtful = guess.doubtful;
            if (!valid || !guess.doubtful)
            {
                encoding =
                    guess.codePage == CyrillicCodePage::Cp866 ? Encoding::Cp866 : Encoding::Cp1251;
                how = IDS_PTS_ENCODING_GUESSED;
            }
        }
    }
    bool ok = true;
    switch (encoding)
    {
    case Encoding::Utf8: utf8 = ToUtf8(FromUtf8(bytes, &ok)); break;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        utf8 = ToUtf8(FromUtf16(bytes, encoding == Encoding::Utf16Be, &ok));
        break;
    case Encoding::Cp866: utf8 = ToUtf8(CTextLocale().Decode(bytes)); break;
    case Encoding::Cp1251: utf8 = ToUtf8(FromCp1251(bytes)); break;
    }
    if (!ok)
    {
        error = FormatUtf8(IDS_PTS_NOT_IN_ENCODING, {EncodingName(encoding)});
        return false;
    }
    if (!ascii || marked || named)
        result.notes.push_back(FormatUtf8(how, {EncodingName(encoding), names.encoding}));
    if (doubtful)
        result.problems.push_back(
            {0, FormatUtf8(IDS_PTS_ENCODING_DOUBTFUL, {EncodingName(encoding), names.encoding}),
             true});
    return true;
}

// A table of the instrument: 128-byte lines (CR LF at the end) cut by nine
// bars. Told by the file's bytes, before any decoding: its names and notes
// are CP866, a byte a letter, and a Cyrillic letter takes two in UTF-8.
bool IsInstrumentTable(std::string_view bytes)
{
    const std::string_view first = bytes.substr(0, bytes.find_first_of("\r\n"));
    return first.size() == 126 && std::count(first.begin(), first.end(), '|') == 9;
}

} // namespace

std::string MetresText(std::int32_t mm)
{
    const long long value = mm;
    const unsigned long long whole = static_cast<unsigned long long>(std::llabs(value));
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(whole / 1000) + '.';
    const std::string fraction = std::to_string(whole % 1000);
    return text + std::string(3 - fraction.size(), '0') + fraction;
}

std::string CsvText(const PointTable& table, const std::string& observationRows,
                    const ExportOptions& options)
{
    const char sep = options.separator;
    std::string out;
    out.reserve(table.points.size() * 64 + 256);
    // The table's X and Y in its order, each named by what it holds: with
    // --axes xy, X is the easting.
    const bool geodetic = options.axes == AxisOrder::Geodetic;
    const char* header[] = {
        "name", geodetic ? "north_m" : "east_m", geodetic ? "east_m" : "north_m", "h_m", "code",
        "note"};
    for (const char* title : header)
        out += std::string(out.empty() ? "" : std::string(1, sep)) + title;
    if (table.measurements > 0)
    {
        out += std::string(1, sep) + "angle_unit";
        for (const auto& column : kObservationColumns)
            out += sep + std::string(column.title);
    }
    out += "\r\n";
    for (const SurveyPoint& p : table.points)
    {
        out += Quoted(p.name, sep) + sep + MetresText(p.x) + sep + MetresText(p.y) + sep +
               (p.h ? MetresText(*p.h) : "") + sep + p.code + sep + Quoted(p.note, sep) + "\r\n";
    }
    return out + observationRows;
}

bool ParseCsvPoints(std::string_view text, const ImportOptions& options, ImportResult& result,
                    std::string& error)
{
    if (IsInstrumentTable(text))
    {
        error = FormatUtf8(IDS_PTS_INSTRUMENT_TABLE, {options.names.openTable});
        return false;
    }
    std::string decoded;
    if (!DecodeText(text, options.encoding, options.names, decoded, result, error))
        return false;
    std::vector<Line> lines = SplitLines(decoded);
    if (lines.empty())
    {
        error = FormatUtf8(IDS_PTS_NO_POINT_ROW);
        return false;
    }
    const char sep = options.separator ? options.separator : DetectSeparator(lines);
    std::vector<Role> roles;
    std::size_t first = 0;
    if (!options.columns.empty())
    {
        for (const std::string& name : options.columns)
        {
            const auto role = RoleOfName(name);
            if (!role)
            {
                error = FormatUtf8(IDS_PTS_UNKNOWN_ROLE, {name, options.names.columns});
                return false;
            }
            roles.push_back(*role);
        }
    }
    const std::vector<std::string> head = SplitFields(lines.front().text, sep);
    // A header names its columns; a first row of numbers does not.
    bool isHeader = false;
    std::vector<Role> headerRoles;
    for (const std::string& cell : head)
    {
        const auto role = RoleOfName(cell);
        headerRoles.push_back(role.value_or(Role::Skip));
        // A header names a coordinate; a lone "Точка" may be a point's name.
        if (role && (*role == Role::X || *role == Role::Y || *role == Role::E ||
                     *role == Role::N) &&
            !IsNumber(cell, sep))
            isHeader = true;
    }
    if (isHeader)
        first = 1;
    // Earlier versions wrote the easting as x_m (with --axes xy, the table's
    // X): such a header does not say which is north.
    if (isHeader && options.columns.empty() && head.size() >= 3 && Lower(head[0]) == "name" &&
        Lower(head[1]) == "x_m" && Lower(head[2]) == "y_m")
    {
        error = FormatUtf8(IDS_PTS_OLD_HEADER, {options.names.columns});
        return false;
    }
    if (roles.empty() && isHeader)
        roles = headerRoles;
    else if (roles.empty())
    {
        const auto guessed = RolesFromNumbers(head, sep);
        if (!guessed)
        {
            error = FormatUtf8(IDS_PTS_COLUMNS_UNCLEAR,
                               {lines.front().text.substr(0, 60), options.names.columns});
            return false;
        }
        roles = *guessed;
    }
    auto has = [&](Role role) { return std::find(roles.begin(), roles.end(), role) != roles.end(); };
    const bool byXy = has(Role::X) && has(Role::Y);
    const bool byEn = has(Role::E) && has(Role::N);
    if (!byXy && !byEn)
    {
        error = FormatUtf8(IDS_PTS_NO_COORDINATE_COLUMNS, {options.names.columns});
        return false;
    }
    std::string used;
    for (const Role role : roles)
        used += std::string(used.empty() ? "" : ", ") + RoleName(role);
    result.notes.push_back(FormatUtf8(!options.columns.empty() ? IDS_PTS_COLUMNS_NAMED
                                      : isHeader               ? IDS_PTS_COLUMNS_BY_HEADER
                                                               : IDS_PTS_COLUMNS_BY_NUMBERS,
                                      {used, options.names.columns}));
    if (!has(Role::Name))
        result.notes.push_back(FormatUtf8(IDS_PTS_NO_NAME_COLUMN));
    // X and Y are the table's own, north and east, as in Russian survey
    // files; an easting and a northing go where the axes put them.
    auto column = [&](Role role) {
        const std::size_t i =
            static_cast<std::size_t>(std::find(roles.begin(), roles.end(), role) - roles.begin());
        return isHeader && i < head.size() ? FormatUtf8(IDS_PTS_COLUMN_NAMED, {i + 1, head[i]})
                                           : FormatUtf8(IDS_PTS_COLUMN, {i + 1});
    };
    if (byXy || options.axes == AxisOrder::Geodetic)
        result.notes.push_back(
            FormatUtf8(IDS_PTS_AXES_GEODETIC,
                       {column(byXy ? Role::X : Role::N), column(byXy ? Role::Y : Role::E)}));
    else
        result.notes.push_back(
            FormatUtf8(IDS_PTS_AXES_AS_STORED,
                       {column(Role::E), options.names.axesAsStored, column(Role::N)}));
    if (!byXy && isHeader && options.columns.empty())
        for (const Role role : {Role::E, Role::N})
        {
            const std::string name = Lower(Trim(head[static_cast<std::size_t>(
                std::find(roles.begin(), roles.end(), role) - roles.begin())]));
            for (const char* degrees :
                 {"lon", "long", "longitude", "долгота", "lat", "latitude", "широта"})
                if (name == degrees)
                {
                    result.problems.push_back(
                        {0, FormatUtf8(IDS_PTS_COLUMN_DEGREES, {name}), true});
                    break;
                }
        }
    for (std::size_t i = first; i < lines.size(); ++i)
    {
        const Line& line = lines[i];
        const std::vector<std::string> fields = SplitFields(line.text, sep);
        SurveyPoint p;
        p.source = line.number;
        // More fields than columns: a comma inside a number, or another
        // layout; read on, the values would land in the wrong places.
        if (fields.size() > roles.size())
        {
            result.problems.push_back(
                {line.number, FormatUtf8(IDS_PTS_TOO_MANY_FIELDS, {fields.size(), roles.size()})});
            continue;
        }
        double x = 0, y = 0, e = 0, n = 0, h = 0;
        bool haveH = false;
        std::string reason;
        for (std::size_t c = 0; c < roles.size() && reason.empty(); ++c)
        {
            const std::string value = c < fields.size() ? fields[c] : std::string();
            double* target = nullptr;
            const char* label = "";
            switch (roles[c])
            {
            case Role::Name: p.name = value; break;
            case Role::Code: p.code = value; break;
            case Role::Note: p.note = value; break;
            case Role::X: target = &x, label = "x"; break;
            case Role::Y: target = &y, label = "y"; break;
            // With X and Y, an easting and northing are spare columns.
            case Role::E:
                if (!byXy)
                    target = &e, label = "e";
                break;
            case Role::N:
                if (!byXy)
                    target = &n, label = "n";
                break;
            case Role::H:
                if (value.empty())
                    break;
                target = &h, label = "h", haveH = true;
                break;
            case Role::AngleUnit:
                if (!value.empty())
                    reason = FormatUtf8(IDS_PTS_MEASUREMENT_ROW);
                break;
            case Role::Skip: break;
            }
            if (!target)
                continue;
            if (value.empty())
                reason = FormatUtf8(IDS_PTS_NO_COORDINATE, {label});
            else if (!ParseNumber(value, sep, *target))
                reason = FormatUtf8(IDS_PTS_VALUE_NOT_NUMBER, {label, value});
            else if (!std::isfinite(*target))
                reason = FormatUtf8(IDS_PTS_VALUE_NOT_FINITE, {label, value});
        }
        if (reason.empty())
        {
            if (byXy)
                SetEastingNorthing(p, y, x, AxisOrder::Geodetic, reason);
            else
                SetEastingNorthing(p, e, n, options.axes, reason);
        }
        if (reason.empty() && haveH)
        {
            std::int32_t mm = 0;
            if (MetresToMillimetres(h, mm))
                p.h = mm;
            else
                reason = FormatUtf8(IDS_PTS_H_OUT_OF_RANGE);
        }
        if (!reason.empty())
        {
            result.problems.push_back({line.number, reason});
            continue;
        }
        if (p.name.empty())
            p.name = std::to_string(line.number);
        result.points.push_back(std::move(p));
    }
    return true;
}

} // namespace marvex
