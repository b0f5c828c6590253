# The peer side of VariogramVersusGstat: R's gstat variogram() on the data the benchmark passes,
# timed inside R (the data read and the package load not counted). Called by kolbix_bench as
#   Rscript gstat_variogram.R data.bin out.bin cutoff width alpha tol.hor
# data.bin: count, then x, y and the values, as 64-bit reals. alpha: directions in degrees
# separated by commas, or "none" for the omnidirectional variogram. out.bin: the row count, then
# the columns np, dist, gamma and dir.hor of the result. Prints the seconds variogram() took and
# the growth of the process's peak resident set during the call, in MB (-1 where Linux does not
# let it be reset).
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "gstat_common.R"))
data <- data.frame(read_columns(a[1], c("x", "y", "v")))
cutoff <- as.double(a[3]); width <- as.double(a[4])
coordinates(data) <- ~x + y

status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.double(strsplit(trimws(sub(paste0(field, ":"), "", line)), " +")[[1]][1])
}
reset <- tryCatch({ writeLines("5", "/proc/self/clear_refs"); TRUE }, error = function(e) FALSE)
before <- status_kb("VmRSS")
seconds <- elapsed(
  if (a[5] == "none") {
    g <- variogram(v ~ 1, data, cutoff = cutoff, width = width)
  } else {
    g <- variogram(v ~ 1, data, cutoff = cutoff, width = width,
                   alpha = as.double(strsplit(a[5], ",")[[1]]), tol.hor = as.double(a[6]))
  }
)
grown <- if (reset) (status_kb("VmHWM") - before) / 1024 else -1
write_reals(a[2], nrow(g), g$np, g$dist, g$gamma, g$dir.hor)
cat(sprintf("%.6f %.3f\n", seconds, grown))
