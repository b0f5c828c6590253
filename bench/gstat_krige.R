# The peer side of KrigeGridVersusGstat: ordinary kriging of a regular grid with R's gstat, on the
# data and model the benchmark passes, timed inside R (the data read and the package load not
# counted). Called by kolbix_bench as
#   Rscript gstat_krige.R data.bin out.bin nx ny x0 y0 spacing nmax maxdist
# data.bin: count, then x, y and the values, as 64-bit reals; out.bin: the predictions and the
# variances of the nodes, x fastest. Prints the seconds krige took.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "gstat_common.R"))
data <- data.frame(read_columns(a[1], c("x", "y", "v")))
nx <- as.integer(a[3]); ny <- as.integer(a[4])
x0 <- as.double(a[5]); y0 <- as.double(a[6]); spacing <- as.double(a[7])
nmax <- as.integer(a[8]); maxdist <- as.double(a[9])

coordinates(data) <- ~x + y
nodes <- expand.grid(x = x0 + (seq_len(nx) - 1) * spacing, y = y0 + (seq_len(ny) - 1) * spacing)
coordinates(nodes) <- ~x + y
# The benchmark's model: nugget 0.1, a spherical structure (0.5, range 60 along azimuth 30, 30
# across) and an exponential one (0.4, practical range 150 along azimuth 120, 105 across). gstat's
# exponential range is a third of the practical range.
model <- vgm(0.5, "Sph", 60, anis = c(30, 0.5),
             add.to = vgm(0.4, "Exp", 150 / 3, anis = c(120, 0.7), nugget = 0.1))
seconds <- elapsed(
  k <- krige(v ~ 1, data, nodes, model = model, nmax = nmax, maxdist = maxdist, debug.level = 0)
)
write_reals(a[2], k$var1.pred, k$var1.var)
cat(sprintf("%.6f\n", seconds))
