/*
 * Reads a contact sheet's recipe file into a SheetRecipe. ReadSheetRecipeFile reads the file whole
 * and passes its text to ParseSheetRecipe. ParseSheetRecipe walks it line by line, skips blank and
 * '#' lines, and splits each line into a directive and its trimmed value for TakeDirective, which
 * parses the value with the same readers the command line uses. An error from those readers comes
 * back as a RecipeFileError with the file's name and line number, and a recipe with no row is
 * refused.
 */
#include "tools/preview/cli/sheet_recipe_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "tools/preview/cli/command_line.h"

namespace gauge_preview {

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    // The length runs from the first to the last kept character inclusive: "  ab \r" gives first 2
    // and last 3, so "ab".
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "{[+]VAR[/DIVISOR]}" without its braces.
CaptionField ParseField(const std::string& text) {
    // For "+7/100" the sign is set, "7" is read as the id and 100 as the divisor; with no slash,
    // substr(0, npos) gives the whole body as the id and the divisor stays as CaptionField sets
    // it.
    const bool plus_sign = !text.empty() && text[0] == '+';
    const std::string body = plus_sign ? text.substr(1) : text;
    const auto slash = body.find('/');
    CaptionField field{.var_id = ReadId(body.substr(0, slash), "row"), .plus_sign = plus_sign};
    if (slash != std::string::npos) {
        field.divisor = ReadNumber(body.substr(slash + 1), "row");
        if (field.divisor == 0) throw SheetRecipeError("row: {" + text + "} divides by zero");
    }
    return field;
}

CaptionTemplate ParseCaption(const std::string& text) {
    CaptionTemplate caption;
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A matched '}' is never reached here, because `at` jumps to it, so any '}' met here is
        // unmatched.
        if (text[at] == '}') throw SheetRecipeError("row: a '}' closes no '{'");
        if (text[at] != '{') {
            plain += text[at];
            continue;
        }
        const auto close = text.find('}', at);
        if (close == std::string::npos) throw SheetRecipeError("row: a '{' is not closed");
        // Each field carries the plain text before it: "a{X}b" gives ("a", X) and then ("b", no
        // field).
        caption.push_back({plain, ParseField(text.substr(at + 1, close - at - 1))});
        plain.clear();
        at = close;
    }
    if (!plain.empty()) caption.push_back({plain, std::nullopt});
    return caption;
}

void TakeDirective(SheetRecipe& recipe, const std::string& directive, const std::string& value) {
    if (directive == "set") {
        const auto [var_id, setting] = ReadSetting(value, directive);
        recipe.steps.push_back(SheetSetting{var_id, setting});
    } else if (directive == "sweep") {
        AddSweep(recipe, ReadSweep(value, directive));
    } else if (directive == "click") {
        recipe.steps.push_back(SheetClick{ReadPixel(value, directive)});
    } else if (directive == "link") {
        recipe.links.push_back(ReadLink(value, directive));
    } else if (directive == "row") {
        AddRow(recipe, {ParseCaption(value)});
    } else {
        throw SheetRecipeError("\"" + directive + "\" is not a directive: set, sweep, click, link or row");
    }
}

}  // namespace

SheetRecipe ReadSheetRecipeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw RecipeFileError(path + ": cannot be read: " + std::strerror(errno));
    // One byte more than the limit is asked for, so a file that is too large shows itself by
    // filling it.
    std::string text(kLargestRecipeFile + 1, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file);
    const bool failed = std::ferror(file) != 0;
    // errno is kept before fclose, which may change it.
    const int error = errno;
    std::fclose(file);
    if (failed) throw RecipeFileError(path + ": cannot be read: " + std::strerror(error));
    if (got > kLargestRecipeFile) throw RecipeFileError(path + ": is larger than 64 KiB, far more than a sheet's recipe");
    text.resize(got);
    return ParseSheetRecipe(text, path);
}

SheetRecipe ParseSheetRecipe(const std::string& text, const std::string& file_name) {
    SheetRecipe recipe;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string content = Trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        const auto space = content.find_first_of(" \t");
        const std::string directive = content.substr(0, space);
        try {
            TakeDirective(recipe, directive, space == std::string::npos ? "" : Trimmed(content.substr(space)));
        } catch (const std::runtime_error& error) {  // CommandLineError or SheetRecipeError
            throw RecipeFileError(file_name + ":" + std::to_string(number) + ": " + error.what());
        }
    }
    if (RowCount(recipe) == 0) throw RecipeFileError(file_name + ": draws nothing: a recipe needs a row line");
    return recipe;
}

}  // namespace gauge_preview
