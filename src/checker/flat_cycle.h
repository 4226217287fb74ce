// The cycle of the check run compiled into a flat program over value columns.
//
// The recorded cycle (CyclePlan) is executed once symbolically: every node evaluation
// produces a new column; carries across port pairs, the port walks of stores and the clock
// step copy nothing, they only rename which column a wire's value is in. A read of a value
// that was last written in the cycle before is a read of that column one row earlier, so a
// register is a delay of one row. What is left is a list of instructions, each reading a
// few columns (this row or the row before) and writing one, with every operand
// modification decoded into masks and shift counts once.
//
// Rows are evaluated a chunk at a time, instruction by instruction over all rows of the
// chunk, when that gives the same values as row by row: no instruction reads the row before
// of a column computed after it (a netlist whose registers only delay), and no instruction
// writes messages to the log. Otherwise a chunk is one row. Overflow reports of
// concatenations are collected and made in row order, as the row-by-row cycle makes them.
//
// Before it runs, the program is simplified: equal evaluations and copies share one
// column, an input's field that several evaluations read is worked out once, negations go
// into the additions and subtractions that read them, and values nothing reads are
// dropped. A program run in chunks keeps its values in the narrowest lanes (16, 32 or 64
// bits) that hold every one of them, so that one vector instruction covers more rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vlm {

class IndentedList;
class Module;
class Node;
class Wire;
struct CyclePlan;

class FlatCycle {
public:
  // Compiles `plan` (recorded by the cycle just evaluated and clocked) over the netlist under
  // `top`. `inputs` are the test vectors (their in_value is staged per row), `observed` the
  // wires whose values are read per row. False when the cycle uses something the flat form
  // does not express; the caller keeps replaying the plan then.
  bool build(Module* top, const CyclePlan& plan, const std::vector<Wire*>& inputs,
             const std::vector<Wire*>& observed, IndentedList* list, Module* holder);

  // Rows one chunk holds.
  int32_t chunk_rows() const { return chunk_; }
  // Starts the next chunk: the rows of the one before are no longer read. Once per chunk,
  // before its inputs are staged (more calls before evaluate() change nothing).
  void begin_chunk();
  // The input values of row `row` of the chunk, in the order of `inputs`.
  void stage_inputs(int32_t row, const std::vector<Wire*>& inputs);
  // The values of input `k` in the chunk, row 0 first, for the caller to stage them itself.
  int64_t* input_rows(size_t k) { return inputs_64_.data() + k * stride_ + 1; }
  // Evaluates the first `rows` staged rows (each one cycle and its clock step).
  void evaluate(int32_t rows);
  // value() of observed wire `k` in the first `rows` rows of the chunk just evaluated: row r
  // at [r] of the column returned, which is the program's own column when it holds 64-bit
  // values, else `scratch` (room for `rows` values) filled with them. Valid until the next
  // chunk is staged.
  const int64_t* observed_rows(size_t k, int32_t rows, int64_t* scratch) const;
  // Leaves every wire with the values the row-by-row cycles would have left after the last
  // evaluated row (in_value, reg_value).
  void write_back() const;

  // A value reference: column `col` in the same row (`off` 0) or the row before (1).
  struct Read {
    int32_t col = 0;
    int32_t off = 0;
  };
  // One operand as the program stores it: the column read and the modification of the
  // value (ModWire::eval) as bit counts.
  struct Operand {
    int32_t col = 0;
    uint8_t off = 0;
    uint8_t mask_bits = 0; // field bits kept
    uint8_t shr = 0;       // bits dropped at the bottom
    uint8_t shl = 0;       // zero bits appended at the bottom
    uint8_t sign_bits = 0; // read as signed at this width (0: unsigned)
    uint8_t reduce = 0;    // 0 none, 1 and, 2 or, 3 exclusive or
    uint8_t full_bits = 0; // the and reduction: the field width
    uint8_t logic = 0;     // 0 none, 1 not, 2 notnot
    uint8_t neg = 0;
    uint8_t whole = 0; // the column's value as it is (it already has this width and sign)
  };
  struct Instr {
    uint8_t kind = 0;
    uint8_t wrap_bits = 64; // the left wire's width (64: no wrap)
    uint8_t wrap_signed = 0;
    int32_t dst = 0;
    int32_t extra = -1; // concat and slow evaluations: their entry in `extras_`
    Operand a, b, c;
  };
  struct Extra {
    int64_t scale = 1; // concat: 2^width of the lower part, and its mask
    int64_t low = 0;
    Node* node = nullptr; // a slow evaluation by the node itself (it writes messages)
    std::vector<std::pair<Wire*, Read>> wires; // its operand wires (virtual columns)
    std::vector<std::pair<Wire*, Read>> physical;
  };

private:
  // Whether every value of the program fits lanes of `bits` bits.
  bool fits_lanes(int bits, const std::vector<std::pair<int32_t, int64_t>>& initial) const;
  // Calls `f` with the column values of `self` (a FlatCycle, const or not) in the lanes of
  // its program.
  template <class Self, class F> static void with_lanes(Self& self, F&& f);
  // Entry `index` of physical column `col`, in the lanes of the program.
  void set_value(int32_t col, size_t index, int64_t v);
  // Entry `index` of the column of a virtual column (an input's own value for an input).
  int64_t value_at(int32_t virtual_col, size_t index) const;
  // Scratch column `k` (an operand worked out before its evaluation).
  template <class T> T* scratch(int k) const;
  // The rows of an operand as a column: its own column when read as it is.
  template <class T>
  const T* operand_column(const Operand& op, const T* base, size_t stride, int k,
                          int32_t rows) const;
  // An evaluation without side effects over `rows` rows of the columns at `base`.
  template <class T> void run_rows(const Instr& in, T* base, size_t stride, int32_t rows) const;
  // Any instruction over `rows` rows of 64-bit columns at `base` (`stride` values each).
  // Quiet: no messages, no reports (the repeated last row of write_back).
  void run(const Instr& in, int64_t* base, size_t stride, int32_t rows, bool quiet) const;

  IndentedList* list_ = nullptr;
  Module* holder_ = nullptr;
  int32_t chunk_ = 1;
  size_t stride_ = 2;
  int32_t last_rows_ = 0;
  bool chunk_begun_ = false;
  // The program on physical columns, which are shared by values that are not alive at the
  // same time; the same program on virtual columns (one per value) for write_back.
  std::vector<Instr> program_, virtual_;
  std::vector<Extra> extras_;
  int32_t virtual_columns_ = 0;
  std::vector<int32_t> physical_; // virtual column -> physical column
  // Column-major in the lanes of the program (16, 32 or 64 bits); entry 0 of a column is
  // the row before.
  int lane_bits_ = 64;
  std::vector<int64_t> values_;
  std::vector<int32_t> values32_;
  std::vector<int16_t> values16_;
  std::vector<int64_t> inputs_64_;      // the inputs' own values, a column each (as staged)
  std::vector<int32_t> input_index_;    // virtual column -> its input (-1: none)
  std::vector<int32_t> observed_input_; // observed value -> its input (-1: none)
  size_t scratch_rows_ = 1;
  mutable std::vector<int64_t> scratch64_;
  mutable std::vector<int32_t> scratch32_;
  mutable std::vector<int16_t> scratch16_;
  std::vector<int32_t> inputs_;                        // virtual columns of the inputs
  std::vector<Read> observed_;                         // physical
  std::vector<int32_t> carried_;                       // virtual columns read one row back
  std::vector<std::pair<int32_t, int64_t>> constants_; // virtual column, value
  struct Final {
    Wire* wire;
    Read in, reg; // virtual; col < 0: a field the cycle never changes
  };
  std::vector<Final> finals_;
  struct Overflow {
    int32_t row;
    size_t instr;
    int64_t a, b;
  };
  mutable std::vector<Overflow> overflows_;
};

} // namespace vlm
