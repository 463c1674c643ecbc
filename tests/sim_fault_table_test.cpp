// The simulated drive's faults come from one table: the names the
// configuration accepts, the list its message gives, and the README's fault
// table are that table, row for row.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sim/fault.h"

namespace romburn::test {
namespace {

using sim::FaultRow;

// A fault's name and its description.
using ReadmeRow = std::pair<std::string, std::string>;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the README table headed "| Fault | What the drive does | ...",
// up to the first line that is not a table row.
std::vector<ReadmeRow> readme_fault_rows() {
    std::ifstream readme(ROMBURN_README_PATH);
    EXPECT_TRUE(readme) << "cannot read " << ROMBURN_README_PATH;
    std::vector<ReadmeRow> rows;
    std::string line;
    bool in_table = false;
    while (std::getline(readme, line)) {
        if (line.rfind("| Fault | What the drive does |", 0) == 0) {
            in_table = true;
            std::getline(readme, line);  // the |---| rule
            continue;
        }
        if (!in_table) continue;
        if (line.empty() || line[0] != '|') break;
        std::vector<std::string> cells;
        std::stringstream cut(line.substr(1));
        for (std::string cell; std::getline(cut, cell, '|');) cells.push_back(trimmed(cell));
        if (cells.size() < 2 || cells[0].size() < 2 || cells[0].front() != '`' || cells[0].back() != '`') {
            ADD_FAILURE() << "not a fault row: " << line;
            continue;
        }
        rows.push_back({cells[0].substr(1, cells[0].size() - 2), cells[1]});
    }
    return rows;
}

TEST(FaultTable, ReadmeListsExactlyTheTableWithItsDescriptions) {
    std::vector<ReadmeRow> table;
    for (const FaultRow& row : sim::fault_table())
        table.push_back({std::string(row.name), std::string(row.description)});
    EXPECT_EQ(readme_fault_rows(), table);
}

TEST(FaultTable, NamesAreUniqueAndEachParsesBackToItsFault) {
    std::set<std::string_view> seen;
    for (const FaultRow& row : sim::fault_table()) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(seen.insert(row.name).second);
        EXPECT_EQ(sim::parse_fault(row.name), row.fault);
        EXPECT_EQ(sim::fault_name(row.fault), row.name);
        EXPECT_NE(sim::fault_names().find(row.name), std::string::npos);
        EXPECT_FALSE(row.description.empty());
    }
    EXPECT_EQ(sim::fault_table().front().fault, sim::Fault::None);
    EXPECT_EQ(sim::parse_fault("no-such-fault"), std::nullopt);
}

TEST(FaultTable, OnlyTheNoFaultRowLeavesEveryKnobAtItsDefault) {
    const sim::FaultBehaviour sound;
    for (const FaultRow& row : sim::fault_table()) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(row.behaviour == sound, row.fault == sim::Fault::None);
        EXPECT_EQ(&sim::behaviour_of(row.fault), &row.behaviour);
    }
}

}  // namespace
}  // namespace romburn::test
