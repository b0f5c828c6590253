# The peer side of CrossValidationVersusGstat: leave-one-out ordinary kriging with R's gstat
# krige.cv() (nfold = the number of data) on the data the benchmark passes, the nearest nmax data,
# timed inside R (the data read and the package load not counted). Called by kolbix_bench as
#   Rscript gstat_krige_cv.R data.bin out.bin nmax
# data.bin: count, then x, y and the values, as 64-bit reals; out.bin: the predictions and the
# variances of the data, in their order. Prints the seconds krige.cv took.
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
nmax <- as.integer(a[3])

data <- data.frame(x = x, y = y, v = v)
coordinates(data) <- ~x + y
# The benchmark's model: nugget 0.1, a spherical structure (0.5, range 60 along azimuth 30, 30
# across) and an exponential one (0.4, practical range 150 along azimuth 120, 105 across). gstat's
# exponential range is a third of the practical range.
model <- vgm(0.5, "Sph", 60, anis = c(30, 0.5),
             add.to = vgm(0.4, "Exp", 150 / 3, anis = c(120, 0.7), nugget = 0.1))
seconds <- system.time(
  cv <- krige.cv(v ~ 1, data, model = model, nmax = nmax, nfold = nrow(data), verbose = FALSE,
                 debug.level = 0)
)[["elapsed"]]
con <- file(a[2], "wb")
writeBin(as.double(cv$var1.pred), con)
writeBin(as.double(cv$var1.var), con)
close(con)
cat(sprintf("%.6f\n", seconds))
