# The peer side of CrossValidationVersusGstat: leave-one-out ordinary kriging with R's gstat
# krige.cv() (nfold = the number of data) on the data the benchmark passes, the nearest nmax data,
# timed inside R (the data read and the package load not counted). Called by kolbix_bench as
#   Rscript gstat_krige_cv.R data.bin out.bin nmax
# data.bin: count, then x, y and the values, as 64-bit reals; out.bin: the predictions and the
# variances of the data, in their order. Prints the seconds krige.cv took.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "gstat_common.R"))
data <- data.frame(read_columns(a[1], c("x", "y", "v")))
nmax <- as.integer(a[3])

coordinates(data) <- ~x + y
# The benchmark's model: nugget 0.1, a spherical structure (0.5, range 60 along azimuth 30, 30
# across) and an exponential one (0.4, practical range 150 along azimuth 120, 105 across). gstat's
# exponential range is a third of the practical range.
model <- vgm(0.5, "Sph", 60, anis = c(30, 0.5),
             add.to = vgm(0.4, "Exp", 150 / 3, anis = c(120, 0.7), nugget = 0.1))
seconds <- elapsed(
  cv <- krige.cv(v ~ 1, data, model = model, nmax = nmax, nfold = nrow(data), verbose = FALSE,
                 debug.level = 0)
)
write_reals(a[2], cv$var1.pred, cv$var1.var)
cat(sprintf("%.6f\n", seconds))
