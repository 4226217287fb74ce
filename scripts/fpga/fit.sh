#!/usr/bin/env bash
# Fits the delay model of src/timing/delay_model.h to the calibration results of one device
# (a CSV of calibrate.sh) by least squares, and prints the fitted table followed by every
# design's measured path beside the model's and their difference.
#
# What is fitted on which rows (each path less the stage cost, in ns):
#   stage                        the mean path of the register-to-register designs (reg)
#   carry_fixed, carry_bit,      add and sub: fixed + per carry bit (the w + 1 result bits),
#   sub_extra                    and for sub the LUT that inverts the subtrahend on top
#   chained_fixed                add2 and add3: each adder after the first costs
#                                chained_fixed and carry_bit per bit it is wider than the
#                                adder before it (one here): the carry chains run side by side
#   level, select_bit            and, exor, ror, rxor, mpx, mpx2, mpx3: whole LUT4 levels
#                                (log4 of the inputs per bit, summed along the path and
#                                rounded up, less the LUT in the output register's logic
#                                cell, which the stage holds) + select_bit * w for the
#                                fanout of a selection's select
#   mul_fixed, mul_sum_bit,      mul: fixed + per bit of w + w2 + per doubling of
#   mul_min_log2                 min(w, w2) (a level of the tree of partial products)
# shadd is not fitted: it checks the carry bits of a shifted operand (w of its w + 3).
# Usage: fit.sh DEVICE.csv
set -euo pipefail
csv=${1:?usage: fit.sh DEVICE.csv}

awk -F, '
  function ceil(x) { return x == int(x) ? x : int(x) + (x > 0) }
  function log4(n) { return n <= 1 ? 0 : log(n) / log(4) }
  # Least squares over the rows of group g: y = sum_j b[j] * x[j], k regressors.
  function add_row(g, k, y, x1, x2, x3,   x, i, j) {
    x[1] = x1; x[2] = x2; x[3] = x3
    for (i = 1; i <= k; i++) {
      for (j = 1; j <= k; j++) A[g, i, j] += x[i] * x[j]
      B[g, i] += x[i] * y
    }
    rows[g]++
  }
  function solve(g, k,   M, i, j, r, p, f, t) {
    for (i = 1; i <= k; i++) { for (j = 1; j <= k; j++) M[i, j] = A[g, i, j]; M[i, k + 1] = B[g, i] }
    for (i = 1; i <= k; i++) {
      p = i
      for (r = i + 1; r <= k; r++) if ((M[r, i] < 0 ? -M[r, i] : M[r, i]) > (M[p, i] < 0 ? -M[p, i] : M[p, i])) p = r
      for (j = 1; j <= k + 1; j++) { t = M[i, j]; M[i, j] = M[p, j]; M[p, j] = t }
      if (M[i, i] == 0) { print "fit.sh: too few independent rows for " g > "/dev/stderr"; exit 1 }
      for (r = 1; r <= k; r++) if (r != i) {
        f = M[r, i] / M[i, i]
        for (j = i; j <= k + 1; j++) M[r, j] -= f * M[i, j]
      }
    }
    for (i = 1; i <= k; i++) sol[g, i] = M[i, k + 1] / M[i, i]
  }
  # LUT levels a logic design pays, as the model sums them: log4 of the inputs per bit,
  # summed and rounded up, less the level that shares the logic cell of the output register.
  function levels(op, w,   k) {
    if (op == "and" || op == "exor") return ceil(log4(2) - 1e-9) - 1
    if (op == "ror" || op == "rxor") return ceil(log4(w) - 1e-9) - 1
    if (op ~ /^mpx/) { k = substr(op, 4); k = k == "" ? 1 : k; return ceil(k * log4(3) - 1e-9) - 1 }
    return 0
  }
  function log2(n) { return log(n) / log(2) }
  function minimum(a, b) { return a < b ? a : b }
  NR == 1 { next }
  $8 == "-" { next }
  {
    n++; dev = $1; op[n] = $2; w[n] = $3 + 0; w2[n] = $4 + 0; path[n] = $8 + 0
    if ($2 == "reg") { stage_sum += $8; stages++ }
  }
  END {
    if (!stages) { print "fit.sh: no reg rows" > "/dev/stderr"; exit 1 }
    stage = stage_sum / stages
    for (i = 1; i <= n; i++) {
      y = path[i] - stage
      if (op[i] == "add" || op[i] == "sub") add_row("carry", 3, y, 1, w[i] + 1, op[i] == "sub")
      else if (op[i] ~ /^(and|exor|ror|rxor|mpx[23]?)$/)
        add_row("logic", 2, y, levels(op[i], w[i]), op[i] ~ /^mpx/ ? w[i] : 0)
      else if (op[i] == "mul") add_row("mul", 3, y, 1, w[i] + w2[i], log2(minimum(w[i], w2[i])))
    }
    solve("carry", 3); solve("logic", 2); solve("mul", 3)
    cf = sol["carry", 1]; cb = sol["carry", 2]; cs = sol["carry", 3]
    for (i = 1; i <= n; i++) if (op[i] ~ /^add[23]$/) {
      k = substr(op[i], 4)
      add_row("chain", 1, path[i] - stage - (cf + cb * (w[i] + 1)) - (k - 1) * cb, k - 1)
    }
    solve("chain", 1)
    printf "# Delay table of %s fitted to %s (ns), %d designs\n", dev, FILENAME, n
    printf "stage %.3f\ncarry_fixed %.3f\ncarry_bit %.4f\nsub_extra %.3f\n", stage, cf, cb, cs
    printf "chained_fixed %.3f\n", sol["chain", 1]
    printf "level %.3f\nselect_bit %.4f\n", sol["logic", 1], sol["logic", 2]
    printf "mul_fixed %.3f\nmul_sum_bit %.4f\nmul_min_log2 %.4f\n", sol["mul", 1], sol["mul", 2], sol["mul", 3]
    printf "#\n# %-6s %4s %4s %9s %9s %8s\n", "op", "w", "w2", "measured", "model", "error"
    worst = 0; total = 0
    for (i = 1; i <= n; i++) {
      m = stage
      if (op[i] == "add" || op[i] == "sub") m += cf + cb * (w[i] + 1) + (op[i] == "sub") * cs
      else if (op[i] ~ /^add[23]$/) {
        k = substr(op[i], 4)
        m += cf + cb * (w[i] + 1) + (k - 1) * (sol["chain", 1] + cb)
      } else if (op[i] == "shadd") m += cf + cb * w[i]
      else if (op[i] ~ /^(and|exor|ror|rxor|mpx[23]?)$/)
        m += sol["logic", 1] * levels(op[i], w[i]) + (op[i] ~ /^mpx/ ? sol["logic", 2] * w[i] : 0)
      else if (op[i] == "mul") m += sol["mul", 1] + sol["mul", 2] * (w[i] + w2[i]) + sol["mul", 3] * log2(minimum(w[i], w2[i]))
      e = (m - path[i]) / path[i] * 100
      a = e < 0 ? -e : e
      total += a; if (a > worst) worst = a
      printf "# %-6s %4d %4d %9.3f %9.3f %7.1f%%\n", op[i], w[i], w2[i], path[i], m, e
    }
    printf "# mean |error| %.1f%%, largest %.1f%%\n", total / n, worst
  }' "$csv"
