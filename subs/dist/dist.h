// subs/dist: sorting with companion arrays, ordered table lookup and interpolation, the standard
// normal distribution, the normal score transform and back transformation, random numbers and
// the order relations correction.
//
// Conventions of the library: scalars by reference, arrays as a pointer to element 1. No routine
// here allocates; only ACORNI and RAND keep state between calls.
// A routine's comment lists its arguments in order, each with its use (in, out, in/out, work), its
// type with the length the caller provides (float[n]) and its meaning on entry and exit.
#pragma once

namespace subs {

// SORTEM: sorts keys(first_index..last_index) ascending in place (iterative quicksort, middle
// pivot, not stable) and rearranges the first companion_count companion arrays with them, so every
// companion value stays beside its key. Values move bit for bit; no flag, no allocation.
//   first_index, last_index  in  int  the stretch; nothing outside it is read or written, and a
//                            stretch of one entry or none (last <= first) is left as it is
//   keys             in/out  float[last_index]  sorted over the stretch; NaN keys are not supported
//   companion_count  in      int  0: none; 1..7: companion_1 up to companion_<count>; 8 or more (or
//                            negative): none, the keys are sorted alone
//   companion_1 .. companion_7  in/out  float[last_index]  rearranged when selected; never read or
//                            written otherwise (any placeholder, nullptr included, may be passed)
void SORTEM(const int& first_index, const int& last_index, float* keys, const int& companion_count,
            float* companion_1, float* companion_2, float* companion_3, float* companion_4,
            float* companion_5, float* companion_6, float* companion_7);

// DSORTEM: SORTEM for 64-bit keys and companions; everything else is the same.
//   first_index, last_index  in  int  as SORTEM
//   keys             in/out  double[last_index]  as SORTEM
//   companion_count  in      int  as SORTEM
//   companion_1 .. companion_7  in/out  double[last_index]  as SORTEM
void DSORTEM(const int& first_index, const int& last_index, double* keys,
             const int& companion_count, double* companion_1, double* companion_2,
             double* companion_3, double* companion_4, double* companion_5, double* companion_6,
             double* companion_7);

// ---------------------------------------------------------------------------------------------
// Ordered table lookup and interpolation

// LOCATE: the interval of an ascending table in which value falls, by bisection.
//   table         in      float[table_length]  ascending over the stretch (not checked)
//   table_length  in      int  the table's full length; table(table_length) decides the shortcut
//   first_index   in/out  int  start of the stretch; 0 or less is set to 1 and written back
//   last_index    in      int  end of the stretch
//   value         in      float  the value to place
//   position      out     int  last_index when value >= table(table_length) (a NaN value too);
//                         otherwise the last k in first_index..last_index-1 with table(k) < value,
//                         or first_index-1 (always for a stretch of one entry or none)
// On a descending table the shortcut answers every value at or above its last entry; DLOCATE serves
// such tables.
void LOCATE(const float* table, const int& table_length, int& first_index, const int& last_index,
            const float& value, int& position);

// DLOCATE: the bisection of LOCATE alone on a 64-bit table, ascending or descending: no shortcut,
// no correction of first_index.
//   table         in      double[last_index]  ascending when table(last_index) >
//                         table(first_index), otherwise descending (equal end entries count as
//                         descending)
//   table_length  in      int  not read
//   first_index   in      int  start of the stretch
//   last_index    in      int  end of the stretch
//   value         in      double  the value to place
//   position      out     int  the last k in first_index..last_index-1 with table(k) < value
//                         (ascending) or table(k) >= value (descending), or first_index-1 (always
//                         for a stretch of one entry or none), so never more than last_index-1
void DLOCATE(const double* table, const int& table_length, const int& first_index,
             const int& last_index, const double& value, int& position);

// POWINT: power-law interpolation between (x_low, y_low) and (x_high, y_high).
//   x_low, x_high  in      float  the interval; x_high - x_low < 1e-20 (negative included; exactly
//                          1e-20 is interpolated) gives the mean of the ordinates
//   y_low, y_high  in      float  the ordinates at its ends
//   x_value        in      float  not clamped: below x_low a non-integer power gives NaN (the real
//                          power of a negative base), an integer power its ordinary value
//   power          in      float  the exponent; 1 gives the straight line
// Returns: y_low + (y_high - y_low) * r^power with r = (x_value - x_low) / (x_high - x_low), or
// (y_high + y_low) / 2 for a vanishing interval.
float POWINT(const float& x_low, const float& x_high, const float& y_low, const float& y_high,
             const float& x_value, const float& power);
// DPOWINT: POWINT in 64-bit reals, NaN case included (the guard is still the 32-bit 1e-20,
// 9.99999968e-21).
//   x_low, x_high, y_low, y_high, x_value, power  in  double  as POWINT
// Returns: as POWINT.
double DPOWINT(const double& x_low, const double& x_high, const double& y_low, const double& y_high,
               const double& x_value, const double& power);
// LININT: straight line through (x_low, y_low) and (x_high, y_high), not clamped.
//   x_low, x_high  in      float  the interval; below 1e-20 (negative included) it is widened to
//                          1e-20, giving a steep line rather than the mean
//   y_low, y_high  in      float  the ordinates at its ends
//   x_value        in      float  not clamped
// Returns: y_low + ((x_value - x_low) * (y_high - y_low)) / (x_high - x_low), the product formed
// first.
float LININT(const float& x_low, const float& x_high, const float& y_low, const float& y_high,
             const float& x_value);

// ---------------------------------------------------------------------------------------------
// Standard normal distribution

// GAUINV: the standard normal deviate whose cumulative probability is probability (rational
// approximation, 32-bit coefficients in 64-bit arithmetic, result rounded to 32 bits).
//   probability  in      double  the cumulative probability
//   deviate      out     float  -1e10 below the 32-bit 1e-10, 1e10 above 0.9999999999 (limits
//                        strict); exactly 0 at 0.5; negative exactly when probability < 0.5
//   error_flag   out     int  1 outside that range, 0 otherwise
void GAUINV(const double& probability, float& deviate, int& error_flag);

// GCUM: the cumulative probability of a standard normal deviate by a polynomial approximation
// evaluated in 32-bit reals throughout.
//   deviate  in      float  any value
// Returns: the probability; exactly 0 below -6 and 1 above 6.
float GCUM(const float& deviate);

// ---------------------------------------------------------------------------------------------
// Normal score transform

// The most data NSCORE transforms: 2^24, up to which 32-bit reals hold every position exactly.
inline constexpr int max_nscore_data = 16777216;

// NSCORE: the normal score of every datum from the weighted cumulative distribution. In value order
// each datum takes the middle of its own step, p = (cum_prev + cum) / 2 with the running sum cum of
// weight / total weight (32-bit), and its score is the normal deviate of p (GAUINV).
//   data_count          in      int  number of data
//   data_values         in/out  float[data_count]  sorted during the call, returned in the input
//                               order
//   trim_min, trim_max  in      float  a datum counts in the total weight when trim_min <= value <
//                               trim_max; the limits act on the total only: every datum still takes
//                               its step, its score and its table record (a sum past 1 gives the
//                               score 1e10)
//   use_weights         in      int  0: the total weight counts 1 per datum; otherwise it sums
//                               weights. The steps always read weights, so pass ones to work
//                               without them
//   weights             in/out  float[data_count]  in: weights; out: each datum's probability p
//                               (input order)
//   positions           work    float[data_count]  returns holding 1..data_count, also when the
//                               transform is refused with flag 1
//   table_unit          in      int  open text output unit for the table, one "F12.5, 1X, F12.5"
//                               record (value, score) per datum in ascending order of value; 0 or
//                               less: none
//   normal_scores       out     float[data_count]  the scores, input order; equal values get
//                               separate steps and scores
//   error_flag          out     int  0 success; 1 data_count <= 0 or total weight below 1e-20
//                               (nothing else changed, nothing written); 2 data_count above
//                               max_nscore_data, where 32-bit positions no longer tell the data
//                               apart (nothing read, changed or written, positions included)
void NSCORE(const int& data_count, float* data_values, const float& trim_min, const float& trim_max,
            const int& use_weights, float* weights, float* positions, const int& table_unit,
            float* normal_scores, int& error_flag);

// ---------------------------------------------------------------------------------------------
// Back transformation and tail extrapolation

// BACKTR: the data value of a normal score y, from a table of values and their normal scores
// (ascending together, as NSCORE writes it): linear in the score between entries, and tails in the
// cumulative probability G(y) (GCUM) below the first and above the last score.
//   normal_score          in      float  y
//   table_count           in      int  n; below 1 gives value_min; a single entry has the two tails
//                                 and no middle
//   table_values          in      float[table_count]  values v, ascending
//   table_scores          in      float[table_count]  their normal scores s, ascending
//   value_min, value_max  in      float  where the tails end, at G = 0 and G = 1; the result is not
//                                 limited to them
//   lower_option          in      int  y <= s(1): 1 linear from (0, value_min) to the first entry;
//                                 2 power with exponent 1/lower_parameter; anything else: v(1)
//   lower_parameter       in      float  the parameter of option 2
//   upper_option          in      int  y >= s(n): 1 linear from the last entry to (1, value_max); 2
//                                 power with exponent 1/upper_parameter; 4 hyperbolic 1 - G =
//                                 lambda / z^upper_parameter through the last entry (needs v(n) > 0
//                                 and upper_parameter > 0); anything else: v(n)
//   upper_parameter       in      float  the parameter of options 2 and 4
// Where G(y) rounds to 1 (scores above about 5.4) the hyperbolic tail probability is held at 2^-24,
// so the value levels off instead of becoming infinite.
// Returns: the data value.
float BACKTR(const float& normal_score, const int& table_count, const float* table_values,
             const float* table_scores, const float& value_min, const float& value_max,
             const int& lower_option, const float& lower_parameter, const int& upper_option,
             const float& upper_parameter);

// GETZ: the data value of a cumulative probability q, from a table of values and their
// probabilities, with the tail options of BACKTR taken in q itself; the result is limited to
// [value_min, value_max].
//   cdf_value             in      float  q
//   table_count           in      int  n; below 1 gives value_min
//   table_values          in      float[table_count]  values, ascending
//   table_cdf             in      float[table_count]  their cumulative probabilities f, ascending
//   value_min, value_max  in      float  where the tails end, at q = 0 and q = 1
//   lower_option, lower_parameter  in  int, float  q <= f(1): as BACKTR; a q below 0 in the power
//                                 tail gives value_min
//   upper_option, upper_parameter  in  int, float  q >= f(n): as BACKTR; a q of 1 or more in the
//                                 hyperbolic tail gives value_max (where the model has no finite
//                                 value)
// Returns: the data value, linear in q between entries.
float GETZ(const float& cdf_value, const int& table_count, const float* table_values,
           const float* table_cdf, const float& value_min, const float& value_max,
           const int& lower_option, const float& lower_parameter, const int& upper_option,
           const float& upper_parameter);

// BEYOND: value to cumulative probability or the reverse between thresholds, with class and tail
// models; categorical variables (variable_type 0) draw a category code from a probability.
//   variable_type         in      int  0 categorical: z_value = thresholds(i) for the first i whose
//                                 running sum of threshold_cdf reaches cdf_value (none: unchanged);
//                                 otherwise continuous
//   threshold_count       in      int  n
//   thresholds, threshold_cdf  in  float[threshold_count]  ascending thresholds z(i) and their
//                                 cumulative probabilities F(i) (categorical: codes and
//                                 probabilities of the categories)
//   global_count          in      int  entries of the global table; 0: none
//   global_values, global_cdf  in  float[global_count]  ascending: a detailed distribution G for
//                                 the option 3 shapes
//   value_min, value_max  in      float  the variable's range; z is limited to it
//   lower_option          in      int  at or below z(1) (F(1)): 1 linear from (value_min, 0); 2
//                                 power lower_parameter; 3 global shape
//   lower_parameter       in      float  the exponent of option 2
//   middle_option         in      int  between thresholds: 1 linear; 2 power middle_parameter; 3
//                                 global shape within the class
//   middle_parameter      in      float  the exponent of option 2
//   upper_option          in      int  at or above z(n) (F(n)): 1 linear to (value_max, 1); 2 power
//                                 upper_parameter; 3 global shape; 4 hyperbolic 1 - F = lambda /
//                                 z^upper_parameter (positive z(n) needed)
//   upper_parameter       in      float  the exponent of options 2 and 4
//   z_value, cdf_value    in/out  float  whichever is above -1 is given and converted into the
//                                 other; z is then limited to [value_min, value_max], whichever it
//                                 was; the categorical branch sets z only
//   error_flag            out     int  0 converted; 1 both or neither given, no thresholds
//                                 (continuous), and after every categorical call; 2 option code of
//                                 the part reached not known (nothing changed, no limiting)
// Power options: F grows as the exponent-th power of the value's relative position in its stretch,
// and the reverse conversion uses the reciprocal exponent.
// Global tails: F = F(1) * G(z) / G(z(1)) below z(1), and [G(z(n)), 1] mapped linearly onto [F(n),
// 1] above z(n), with G interpolated in the global interval that holds the value and continued as
// straight lines to (value_min, 0) and (value_max, 1) outside the global table; both are monotone,
// meet their thresholds, and the reverse conversion inverts them (where F is level it returns the
// least value). A tail falls back to linear when its threshold is not strictly inside the global
// table, or G(z(1)) or F(1) is below 1e-20, or G(z(n)) is within 1e-20 of 1, or there is no global
// table.
// Global class: an index the lookup leaves at 0 counts as lying below every value (raised to 1). A
// power tail takes a value below value_min as value_min (a probability below 0 as 0), and the
// hyperbolic inverse gives value_max for probabilities of 1 or more.
void BEYOND(const int& variable_type, const int& threshold_count, const float* thresholds,
            const float* threshold_cdf, const int& global_count, const float* global_values,
            const float* global_cdf, const float& value_min, const float& value_max,
            const int& lower_option, const float& lower_parameter, const int& middle_option,
            const float& middle_parameter, const int& upper_option, const float& upper_parameter,
            float& z_value, float& cdf_value, int& error_flag);

// ---------------------------------------------------------------------------------------------
// Random number generators

// State of ACORNI, whose order is acorni_order, filled by the calling program before the first
// call (there is no seeding routine): acorni_state[0] is element 1 (the seed, never changed),
// [1..12] elements 2..13; every element in 0..2^30-1, which the update relies on. Process-wide.
inline constexpr int acorni_order = 12;
extern int acorni_state[acorni_order + 1];

// ACORNI: advances acorni_state by one step and returns the next number of the additive
// congruential generator of order 12, modulus 2^30.
//   ignored_argument  in      int  not read
// Returns: element 13 * 2^-30, in [0, 1).
double ACORNI(const int& ignored_argument);

// RAND: count numbers of the multiplicative lagged-Fibonacci generator into numbers(1..count), each
// in [1/32768, 32767/32768] in steps of 1/32768.
//   seed     in/out  int  > 0: seeds from it and receives the last seeding value (itself a seed);
//                    otherwise the sequence continues, or starts from 7931 when not seeded yet or
//                    when the last seeding value was not positive
//   count    in      int  numbers to draw; 0 or less draws nothing, but seeds as above
//   numbers  out     float[count]  the numbers
// Process-wide state, unseeded at process start: to continue one sequence, pass a positive seed
// once and 0 afterwards.
void RAND(int& seed, const int& count, float* numbers);

// ---------------------------------------------------------------------------------------------
// Order relations

// ORDREL: corrects estimated probabilities into a valid distribution (clamped to [0, 1], then the
// mean of a running maximum and a running minimum, or divided by their sum) and accumulates the
// violation statistics for every threshold whose result differs from its unclamped input (clamping
// alone counts).
//   variable_type    in      int  0 categorical (normalised to sum 1; a sum of 0 or less is taken
//                            as 1), otherwise continuous (monotone: the maximum runs up from the
//                            first threshold, the minimum down from the last)
//   threshold_count  in      int  at most 100; 0 or less does nothing
//   probabilities    in      float[threshold_count]  not changed
//   corrected        out     float[threshold_count]  the corrected probabilities
//   violation_count  in/out  int[threshold_count]  per threshold: 1 more for each call that
//                            corrects it
//   violation_sum    in/out  float[threshold_count]  per threshold: the sum of the corrections
//                            |probabilities(i) - corrected(i)|
//   violation_max    in/out  float[threshold_count]  per threshold: the largest correction
// More than 100 thresholds: four records on standard output (two lines asking for more storage in
// ordrel, then the available 100 and the required threshold_count as I3), then a stop without a
// message, with nothing changed.
void ORDREL(const int& variable_type, const int& threshold_count, const float* probabilities,
            float* corrected, int* violation_count, float* violation_sum, float* violation_max);

}  // namespace subs
