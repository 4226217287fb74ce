// The accuracy of a checked design against its ideal mathematics.
//
// The entry's links are found in the netlist through the entry module's port pairs: each
// wire of an input link (mantissa, exponent, flags) is the external wire of an input pair
// whose local wire is a test vector (or a constant), each wire of an output link the
// external wire of an output pair whose local wire is a test result (or a constant). An
// input wire that no hardware reads is not swept: one of a single value still has it, a flag
// counts as not set, and whatever is computed from another has no ideal value in the check. Errors
// are computed exactly where the ideal value is exact and to kIdealBits bits otherwise; they are
// shown as doubles.
#include "checker/accuracy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mpfr.h>

#include "backend/design_report.h"
#include "checker/checker.h"
#include "checker/csv.h"
#include "graph/ideal.h"
#include "graph/link.h"
#include "netlist/module.h"
#include "netlist/pointer_map.h"
#include "netlist/wire.h"
#include "workbench/eiviron.h"

namespace vlm {
namespace {

// Where the value of one wire of a link is found.
struct Source {
  bool present = false; // the link has this wire
  bool swept = true;    // false: its local wire is no column of the check
  int64_t column = -1;  // the trace's column; -1: a constant
  int64_t bias = 0;     // the represented value is the column's value + bias
  int32_t stage = 0;    // an output's value for a vector is `stage` rows later
  std::string name;     // the local wire
};

struct LinkSources {
  Source man, exp, of, uf, nan;
};

int64_t represented(int64_t value, int64_t bias) {
  return static_cast<int64_t>(static_cast<uint64_t>(value) + static_cast<uint64_t>(bias));
}

class Finder {
public:
  Finder(const Module* top, const std::vector<Wire*>& test_vectors,
         const std::vector<Wire*>& test_results)
      : top_(top) {
    for (size_t k = 0; k < test_vectors.size(); ++k)
      column_.try_emplace(test_vectors[k], static_cast<int64_t>(k));
    for (size_t k = 0; k < test_results.size(); ++k)
      column_.try_emplace(test_results[k], static_cast<int64_t>(test_vectors.size() + k));
  }

  LinkSources link(const Link* link, bool input) {
    LinkSources s;
    if (!link)
      return s;
    s.man = wire(link->man, input, false);
    s.exp = wire(link->exp, input, false);
    s.of = wire(link->of, input, true);
    s.uf = wire(link->uf, input, true);
    s.nan = wire(link->nan, input, true);
    return s;
  }

private:
  Source wire(const Wire* external, bool input, bool flag) {
    Source s;
    if (!external)
      return s;
    const Wire* local = nullptr;
    for (const WirePair* pair : input ? top_->_inports : top_->_outports)
      if (pair && pair->_external == external)
        local = pair->_local;
    if (!local)
      return s;
    s.present = true;
    s.name = local->name;
    s.bias = local->bias;
    s.stage = input ? 0 : local->clock_delay;
    if (const int64_t* column = column_.find(local)) {
      s.column = *column;
    } else if (local->minimum == local->maximum) {
      s.bias = local->s_min(); // a wire of one value holds it, swept or not
    } else if (flag) {
      s.bias = 0; // a flag that no hardware reads is taken as not set
    } else {
      s.swept = false;
    }
    return s;
  }

  const Module* top_;
  PointerMap<const Wire*, int64_t> column_;
};

// The represented value of a wire for vector v; false when its row is past the check.
bool read(const CheckTrace& trace, const Source& s, size_t v, int64_t& value) {
  if (!s.present) {
    value = 0;
    return true;
  }
  if (s.column < 0) {
    value = s.bias;
    return true;
  }
  const size_t row = v + static_cast<size_t>(s.stage);
  if (row >= trace.rows())
    return false;
  value = represented(trace.at(row, static_cast<size_t>(s.column)), s.bias);
  return true;
}

std::string number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", x);
  return buf;
}

} // namespace

Accuracy measure_accuracy(const Func* top_func, const Module* top, const Eiviron& eiviron,
                          const std::vector<Wire*>& test_vectors,
                          const std::vector<Wire*>& test_results, const CheckTrace& trace,
                          size_t vectors, bool keep_values) {
  Accuracy acc;
  if (!top_func || !top || trace.columns != test_vectors.size() + test_results.size())
    return acc;
  vectors = std::min(vectors, trace.rows());
  acc.vectors = static_cast<int64_t>(vectors);

  IdealProgram program(top_func, {eiviron.nan_result, eiviron.nan_wire});
  Finder finder(top, test_vectors, test_results);
  std::vector<LinkSources> inputs;
  for (size_t i = 0; i < top_func->inports.size(); ++i) {
    const Port* p = top_func->inports[i];
    inputs.push_back(finder.link(p ? p->link : nullptr, true));
    for (const Source* s :
         {&inputs[i].man, &inputs[i].exp, &inputs[i].of, &inputs[i].uf, &inputs[i].nan})
      if (s->present && !s->swept)
        program.input_unknown(i,
                              "the input wire " + s->name + " is not swept (no hardware reads it)");
  }
  std::vector<LinkSources> outputs;
  std::vector<size_t> output_index; // the program's output of each measured output
  for (size_t j = 0; j < top_func->outports.size(); ++j) {
    const Port* p = top_func->outports[j];
    LinkSources s = finder.link(p ? p->link : nullptr, false);
    if (!s.man.present)
      continue; // no output of the netlist
    OutputAccuracy out;
    out.name = s.man.name;
    out.stage = s.man.stage;
    out.no_ideal = program.output_reason(j);
    acc.outputs.push_back(out);
    outputs.push_back(s);
    output_index.push_back(j);
  }
  const size_t n = outputs.size();
  if (keep_values)
    acc.ideal.assign(vectors * n, std::numeric_limits<double>::quiet_NaN());

  using Kind = IdealValue::Kind;
  const IdealValue zero = IdealValue::of_int(0);
  std::vector<IdealValue> sum(n, zero), largest(n, zero), largest_bits(n, zero);
  IdealValue hardware, error, magnitude, bits;
  for (size_t v = 0; v < vectors; ++v) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      const LinkSources& s = inputs[i];
      int64_t man = 0, exp = 0, of = 0, uf = 0, nan = 0;
      read(trace, s.man, v, man);
      read(trace, s.exp, v, exp);
      read(trace, s.of, v, of);
      read(trace, s.uf, v, uf);
      read(trace, s.nan, v, nan);
      IdealValue& in = program.input(i);
      if (nan != 0 || (of != 0 && uf != 0))
        in.set_kind(Kind::kNan);
      else if (of != 0)
        in.set_kind(Kind::kPlusOver);
      else if (uf != 0)
        in.set_kind(Kind::kMinusOver);
      else
        in = IdealValue::dyadic(man, exp);
    }
    program.run();
    for (size_t k = 0; k < n; ++k) {
      OutputAccuracy& out = acc.outputs[k];
      const IdealValue& ideal = program.output(output_index[k]);
      if (keep_values && ideal.finite())
        acc.ideal[v * n + k] = ideal.to_double();
      const LinkSources& s = outputs[k];
      int64_t man = 0, exp = 0, of = 0, uf = 0, nan = 0;
      if (!read(trace, s.man, v, man) || !read(trace, s.exp, v, exp) || !read(trace, s.of, v, of) ||
          !read(trace, s.uf, v, uf) || !read(trace, s.nan, v, nan))
        continue; // the answer comes after the last row
      ++out.vectors;
      if (!out.no_ideal.empty())
        continue;
      const bool flagged = of != 0 || uf != 0 || nan != 0;
      out.flagged += flagged ? 1 : 0;
      out.not_finite += ideal.finite() ? 0 : 1;
      if (flagged || !ideal.finite())
        continue;
      hardware = IdealValue::dyadic(man, exp);
      ideal_sub(error, hardware, ideal);
      if (!error.finite()) { // past the real numbers' range: nothing to measure
        ++out.not_finite;
        continue;
      }
      ++out.measured;
      if (error.sign() == 0) {
        ++out.exact;
        continue; // adds nothing and is no largest error
      }
      ideal_add(sum[k], sum[k], error);
      if (error.sign() < 0)
        ideal_neg(magnitude, error);
      else
        magnitude = error;
      if (out.worst_vector < 0 || ideal_compare(magnitude, largest[k]) > 0) {
        largest[k] = magnitude;
        out.worst_vector = static_cast<int64_t>(v);
      }
      ideal_scale2(bits, magnitude, exp == INT64_MIN ? INT64_MAX : -exp);
      if (bits.finite() && ideal_compare(bits, largest_bits[k]) > 0)
        largest_bits[k] = bits;
    }
  }

  for (size_t k = 0; k < n; ++k) {
    OutputAccuracy& out = acc.outputs[k];
    if (out.worst_vector < 0)
      continue;
    out.largest_error = largest[k].to_double();
    out.largest_last_bits = largest_bits[k].to_double();
    IdealValue mean;
    ideal_div(mean, sum[k], IdealValue::of_int(out.measured));
    out.mean_error = mean.to_double();
    std::string inputs_text;
    for (size_t c = 0; c < test_vectors.size(); ++c)
      inputs_text += (c ? ", " : "") + test_vectors[c]->name + " = " +
                     std::to_string(represented(trace.at(static_cast<size_t>(out.worst_vector), c),
                                                test_vectors[c]->bias));
    out.worst_inputs = inputs_text;
  }
  mpfr_free_cache(); // the constants MPFR's powers keep: nothing is left behind
  return acc;
}

std::string accuracy_report(const Accuracy& acc) {
  std::string out = "accuracy against the ideal mathematics over the check's " +
                    std::to_string(acc.vectors) +
                    " vectors (error = hardware - ideal; last bit: the weight of the output's "
                    "last bit in that row)\r\n";
  if (acc.outputs.empty())
    return out + "  no output\r\n";
  std::vector<std::vector<std::string>> rows{{"output", "vectors", "exact", "largest error",
                                              "in last bits", "mean error", "flagged",
                                              "no finite ideal"}};
  std::vector<std::vector<std::string>> worst{{"output", "largest error at vector", "inputs"}};
  std::string notes;
  for (const OutputAccuracy& o : acc.outputs) {
    if (!o.no_ideal.empty()) {
      rows.push_back({o.name, std::to_string(o.vectors), "-", "-", "-", "-", "-", "-"});
      notes += "  " + o.name + ": no ideal value: " + o.no_ideal + "\r\n";
      continue;
    }
    const bool any = o.measured > 0;
    const bool errors = o.worst_vector >= 0;
    rows.push_back({o.name, std::to_string(o.vectors), std::to_string(o.exact),
                    any ? number(o.largest_error) : "-", any ? number(o.largest_last_bits) : "-",
                    any ? number(o.mean_error) : "-", std::to_string(o.flagged),
                    std::to_string(o.not_finite)});
    if (errors)
      worst.push_back({o.name, std::to_string(o.worst_vector + 1), o.worst_inputs});
  }
  out += text_table(rows);
  if (worst.size() > 1)
    out += "\r\n" + text_table(worst);
  if (!notes.empty())
    out += "\r\n" + notes;
  return out;
}

void write_ideal_csv(std::ostream& file, const std::vector<Wire*>& test_vectors,
                     const std::vector<Wire*>& test_results, const CheckTrace& trace,
                     const Accuracy& acc) {
  const std::vector<CsvColumn> columns = csv_columns(test_vectors, test_results);
  std::vector<Wire*> observed = test_vectors;
  observed.insert(observed.end(), test_results.begin(), test_results.end());
  const std::vector<CsvSource> sources = csv_sources(columns, observed);
  const size_t n = acc.outputs.size();
  std::vector<std::string> fields = csv_header(columns);
  for (const OutputAccuracy& o : acc.outputs)
    fields.push_back(o.name + " ideal");
  std::string line;
  csv_line(fields, line);
  file.write(line.data(), static_cast<std::streamsize>(line.size()));
  if (trace.columns != observed.size())
    return;
  for (size_t r = 0; r < trace.rows(); ++r) {
    csv_data(columns, sources, trace.values.data() + r * trace.columns, fields);
    for (size_t k = 0; k < n; ++k) {
      const int64_t v = static_cast<int64_t>(r) - acc.outputs[k].stage;
      const bool answered = v >= 0 && v < acc.vectors && !acc.ideal.empty();
      fields.push_back(answered ? csv_real(acc.ideal[static_cast<size_t>(v) * n + k]) : "");
    }
    csv_line(fields, line);
    file.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

} // namespace vlm
