// subs/dist: sorting with companion arrays, ordered table lookup and interpolation, the standard
// normal distribution, the normal score transform and back transformation, random numbers and
// the order relations correction.
//
// Conventions of the library: scalars by reference, arrays as a pointer to element 1. No routine
// here allocates.
#pragma once

namespace subs {

// SORTEM: sorts keys(first_index..last_index) ascending in place (iterative quicksort, middle
// pivot, not stable) and rearranges the first companion_count companion arrays with them, so
// every companion value stays beside its key. Values move bit for bit; no flag, no allocation.
//   first_index, last_index  in   the stretch; nothing outside it is read or written, and a
//                                 stretch of one entry or none (last <= first) is left as it is
//   keys                     in/out sorted over the stretch; NaN keys are not supported
//   companion_count          in   0: none; 1..7: companion_1 up to companion_<count>;
//                                 8 or more (or negative): none, the keys are sorted alone
//   companion_1..7           in/out rearranged when selected; never read or written otherwise
//                                 (any placeholder, nullptr included, may be passed)
void SORTEM(const int& first_index, const int& last_index, float* keys, const int& companion_count,
            float* companion_1, float* companion_2, float* companion_3, float* companion_4,
            float* companion_5, float* companion_6, float* companion_7);

// DSORTEM: SORTEM for 64-bit keys and companions.
void DSORTEM(const int& first_index, const int& last_index, double* keys,
             const int& companion_count, double* companion_1, double* companion_2,
             double* companion_3, double* companion_4, double* companion_5, double* companion_6,
             double* companion_7);

// ---------------------------------------------------------------------------------------------
// Ordered table lookup and interpolation

// LOCATE: the interval of an ascending table in which value falls, by bisection.
//   table            in   entries 1..table_length
//   table_length     in   the table's full length; table(table_length) decides the shortcut
//   first_index      in/out start of the stretch; 0 or less is set to 1 and written back
//   last_index       in   end of the stretch
//   value            in
//   position         out  last_index when value >= table(table_length); otherwise the last k in
//                         first_index..last_index-1 with table(k) < value, or first_index-1
void LOCATE(const float* table, const int& table_length, int& first_index, const int& last_index,
            const float& value, int& position);

// DLOCATE: the bisection of LOCATE alone on a 64-bit table, ascending or descending: no
// shortcut, no correction of first_index; table_length is not read.
void DLOCATE(const double* table, const int& table_length, const int& first_index,
             const int& last_index, const double& value, int& position);

// POWINT: y_low + (y_high - y_low) * r^power with r = (x_value - x_low) / (x_high - x_low);
// the mean of the ordinates when x_high - x_low < 1e-20 (negative included).
float POWINT(const float& x_low, const float& x_high, const float& y_low, const float& y_high,
             const float& x_value, const float& power);
// DPOWINT: POWINT in 64-bit reals (the guard is still the 32-bit 1e-20).
double DPOWINT(const double& x_low, const double& x_high, const double& y_low,
               const double& y_high, const double& x_value, const double& power);
// LININT: straight line through (x_low, y_low) and (x_high, y_high); an interval below 1e-20
// is widened to 1e-20.
float LININT(const float& x_low, const float& x_high, const float& y_low, const float& y_high,
             const float& x_value);

// ---------------------------------------------------------------------------------------------
// Standard normal distribution

// GAUINV: the standard normal deviate whose cumulative probability is probability.
//   probability  in   64-bit
//   deviate      out  -1e10 below 1e-10, 1e10 above 0.9999999999
//   error_flag   out  1 outside that range, 0 otherwise
void GAUINV(const double& probability, float& deviate, int& error_flag);

// GCUM: the cumulative probability of a standard normal deviate (exactly 0 below -6, 1 above 6).
float GCUM(const float& deviate);

// ---------------------------------------------------------------------------------------------
// Normal score transform

// NSCORE: the normal score of every datum from the weighted cumulative distribution.
//   data_count     in     number of data
//   data_values    in/out sorted during the call, returned in the input order
//   trim_min, trim_max  in  a datum counts in the total weight when trim_min <= value < trim_max
//   use_weights    in     0: the total weight counts 1 per datum; otherwise it sums weights
//   weights        in/out in: weights; out: each datum's cumulative probability (input order)
//   positions      work   returns holding 1..data_count
//   table_unit     in     text output unit for the table (F12.5, 1X, F12.5 per datum, ascending);
//                         0 or less: no table
//   normal_scores  out    the scores, input order
//   error_flag     out    0 success; 1 data_count <= 0 or total weight below 1e-20 (nothing else
//                         changed)
void NSCORE(const int& data_count, float* data_values, const float& trim_min,
            const float& trim_max, const int& use_weights, float* weights, float* positions,
            const int& table_unit, float* normal_scores, int& error_flag);

// ---------------------------------------------------------------------------------------------
// Back transformation and tail extrapolation

// BACKTR: the data value of a normal score, from a table of values and their normal scores,
// with tails below the first and above the last score (1 linear, 2 power, 4 hyperbolic upper).
float BACKTR(const float& normal_score, const int& table_count, const float* table_values,
             const float* table_scores, const float& value_min, const float& value_max,
             const int& lower_option, const float& lower_parameter, const int& upper_option,
             const float& upper_parameter);

// GETZ: the data value of a cumulative probability, from a table of values and probabilities,
// with the tails of BACKTR; the result is limited to [value_min, value_max].
float GETZ(const float& cdf_value, const int& table_count, const float* table_values,
           const float* table_cdf, const float& value_min, const float& value_max,
           const int& lower_option, const float& lower_parameter, const int& upper_option,
           const float& upper_parameter);

// BEYOND: value to cumulative probability or the reverse (whichever of z_value, cdf_value is
// above -1 is given) between thresholds, with class and tail models; categorical variables
// (variable_type 0) draw a category code from a probability.
//   error_flag  out  0 converted; 1 both or neither given (and after every categorical call);
//                    2 option code of the part reached not known (nothing changed)
void BEYOND(const int& variable_type, const int& threshold_count, const float* thresholds,
            const float* threshold_cdf, const int& global_count, const float* global_values,
            const float* global_cdf, const float& value_min, const float& value_max,
            const int& lower_option, const float& lower_parameter, const int& middle_option,
            const float& middle_parameter, const int& upper_option,
            const float& upper_parameter, float& z_value, float& cdf_value, int& error_flag);

// ---------------------------------------------------------------------------------------------
// Random number generators

// State of ACORNI, filled by the calling program: acorni_state[0] is element 1 (the seed, never
// changed), [1..12] elements 2..13; every element in 0..2^30-1. Process-wide.
inline constexpr int acorni_order = 12;
extern int acorni_state[acorni_order + 1];

// ACORNI: the next number of the additive congruential generator of order 12, modulus 2^30,
// in [0, 1). ignored_argument is not read.
double ACORNI(const int& ignored_argument);

// RAND: count numbers of the multiplicative lagged-Fibonacci generator into numbers(1..count),
// each in [1/32768, 32767/32768]. Seeds when seed > 0 (or when not seeded yet, from 7931); a
// positive seed receives the last seeding value. Process-wide state.
void RAND(int& seed, const int& count, float* numbers);

// ---------------------------------------------------------------------------------------------
// Order relations

// ORDREL: corrects estimated probabilities into a valid distribution and accumulates the
// violation statistics. More than 100 thresholds: a message on the console, then a stop.
//   variable_type    in   0 categorical (normalised to sum 1), otherwise continuous (monotone)
//   threshold_count  in   at most 100; 0 or less does nothing
//   probabilities    in   not changed
//   corrected        out
//   violation_count, violation_sum, violation_max  in/out  per threshold, accumulated
void ORDREL(const int& variable_type, const int& threshold_count, const float* probabilities,
            float* corrected, int* violation_count, float* violation_sum, float* violation_max);

}  // namespace subs
