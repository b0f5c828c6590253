# The peer side of VariogramVersusGstat: R's gstat variogram() on the data the benchmark passes,
# timed inside R (the data read and the package load not counted). Called by kolbix_bench as
#   Rscript gstat_variogram.R data.bin out.bin cutoff width alpha tol.hor
# data.bin: count, then x, y and the values, as 64-bit reals. alpha: directions in degrees
# separated by commas, or "none" for the omnidirectional variogram. out.bin: the row count, then
# the columns np, dist, gamma and dir.hor of the result. Prints the seconds variogram() took and
# the growth of the process's peak resident set during the call, in MB (-1 where Linux does not
# let it be reset).
suppressPackageStartupMessages({
  library(sp)
  library(gstat)
})
a <- commandArgs(trailingOnly = TRUE)
con <- file(a[1], "rb")
n <- readBin(con, "double", 1)
x <- readBin(con, "double", n)
y <- readBin(con, "double", n)
v <- readBin(con, "double", n)
close(con)
cutoff <- as.double(a[3]); width <- as.double(a[4])
data <- data.frame(x = x, y = y, v = v)
coordinates(data) <- ~x + y

status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.double(strsplit(trimws(sub(paste0(field, ":"), "", line)), " +")[[1]][1])
}
reset <- tryCatch({ writeLines("5", "/proc/self/clear_refs"); TRUE }, error = function(e) FALSE)
before <- status_kb("VmRSS")
seconds <- system.time(
  if (a[5] == "none") {
    g <- variogram(v ~ 1, data, cutoff = cutoff, width = width)
  } else {
    g <- variogram(v ~ 1, data, cutoff = cutoff, width = width,
                   alpha = as.double(strsplit(a[5], ",")[[1]]), tol.hor = as.double(a[6]))
  }
)[["elapsed"]]
grown <- if (reset) (status_kb("VmHWM") - before) / 1024 else -1
con <- file(a[2], "wb")
writeBin(as.double(nrow(g)), con)
writeBin(as.double(g$np), con)
writeBin(as.double(g$dist), con)
writeBin(as.double(g$gamma), con)
writeBin(as.double(g$dir.hor), con)
close(con)
cat(sprintf("%.6f %.3f\n", seconds, grown))
