// The data lines written beside the evaluation, batch after batch on a second thread.

#include <gtest/gtest.h>

#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "checker/checker_fixture.h"
#include "checker/csv.h"
#include "checker/csv_writer.h"

namespace vlm::test {
namespace {

// A file whose writes fail once it holds `room` characters.
class ShortFile : public std::streambuf {
public:
  explicit ShortFile(size_t room) : room_(room) {}
  std::string text;

protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (text.size() + static_cast<size_t>(n) > room_)
      return 0;
    text.append(s, static_cast<size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    return traits_type::eq_int_type(c, traits_type::eof()) ? 0 : traits_type::eof();
  }

private:
  size_t room_;
};

class CsvWriterTest : public CheckerTest {
protected:
  CsvWriterTest() {
    // An integer column, a mantissa-exponent pair (a floating-point column beside its two
    // integer ones) and a biased integer.
    wires = {wire("m", -1000000, 1000000, 3), wire("m_exp", -40, 40, -2),
             wire("v", -5000, 5000, 11)};
    columns = csv_columns(wires, {});
    sources = csv_sources(columns, wires);
    rows = 3 * (CsvWriter::kBatchValues / wires.size()) + 17; // batches and a part of one
    for (size_t k = 0; k < wires.size(); ++k)
      values.emplace_back(rows);
    for (size_t r = 0; r < rows; ++r) {
      const int64_t x = static_cast<int64_t>(r);
      values[0][r] = (x * 7919) % 2000001 - 1000000;
      values[1][r] = x % 81 - 40;
      values[2][r] = (x * 31) % 10001 - 5000;
    }
  }

  // The lines of rows `first` to `end - 1` formatted all at once.
  std::string lines(size_t first, size_t end) const {
    const CsvRows csv_rows(columns, sources);
    std::vector<const int64_t*> at;
    for (const std::vector<int64_t>& v : values)
      at.push_back(v.data());
    std::string text;
    const size_t length = csv_rows.write(at.data(), first, end - first, text, 0);
    return text.substr(0, length);
  }

  // Adds rows `first` to `end - 1` in pieces of the sizes given, over and over.
  void add(CsvWriter& writer, size_t first, size_t end, const std::vector<size_t>& pieces) {
    for (size_t r = first, p = 0; r < end; p = (p + 1) % pieces.size()) {
      const size_t n = std::min(pieces[p], end - r);
      std::vector<const int64_t*> at;
      for (const std::vector<int64_t>& v : values)
        at.push_back(v.data() + r);
      writer.add(at.data(), n);
      r += n;
    }
  }

  std::vector<Wire*> wires;
  std::vector<CsvColumn> columns;
  std::vector<CsvSource> sources;
  size_t rows = 0;
  std::vector<std::vector<int64_t>> values; // a column per wire
};

// Rows added in pieces of any size, across several batches, are the lines of all of them
// in order after what the file held; the writer starts over for a second run.
TEST_F(CsvWriterTest, LinesOfEveryBatchInRowOrder) {
  ASSERT_EQ(columns.size(), 4u); // m, m_exp, (m), v
  const CsvRows csv_rows(columns, sources);
  CsvWriter writer;
  for (const std::vector<size_t>& pieces :
       std::vector<std::vector<size_t>>{{1024}, {1, 7, 3000, 1, 25000}, {rows}}) {
    std::ostringstream file;
    file << "header\r\n";
    writer.start(csv_rows, wires.size(), &file);
    add(writer, 0, rows, pieces);
    writer.finish();
    EXPECT_TRUE(file.str() == "header\r\n" + lines(0, rows)) << pieces.size() << " sizes";
    // Finished twice, or with nothing added: nothing more is written.
    writer.finish();
    EXPECT_EQ(file.str().size(), 8 + lines(0, rows).size());
  }
  // Lines after a finish follow the ones before it (the check's rows, taken one by one by
  // a front end, then again whole).
  std::ostringstream file;
  writer.start(csv_rows, wires.size(), &file);
  add(writer, 0, 40000, {999});
  writer.finish();
  file << "between\r\n";
  add(writer, 40000, rows, {4096});
  writer.finish();
  EXPECT_TRUE(file.str() == lines(0, 40000) + "between\r\n" + lines(40000, rows));
}

// A write the file refuses, on the second thread, is thrown by finish (or by the hand-over
// after it); the lines before it are in the file.
TEST_F(CsvWriterTest, AFailedWriteIsThrownHere) {
  const CsvRows csv_rows(columns, sources);
  const std::string all = lines(0, rows);
  ShortFile buffer(all.size() / 2);
  std::ostream file(&buffer);
  file.exceptions(std::ios::badbit);
  CsvWriter writer;
  writer.start(csv_rows, wires.size(), &file);
  EXPECT_THROW(
      {
        add(writer, 0, rows, {5000});
        writer.finish();
      },
      std::ios::failure);
  EXPECT_FALSE(buffer.text.empty());
  EXPECT_EQ(all.compare(0, buffer.text.size(), buffer.text), 0);
}

} // namespace
} // namespace vlm::test
