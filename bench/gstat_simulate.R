# The peer side of SimulationVersusGstat: sequential Gaussian simulation of a regular grid with
# R's gstat krige(..., nsim = ) (simple kriging with mean 0, the nearest nmax of the data and the
# nodes simulated before within maxdist), timed inside R (the data read and the package load not
# counted). Called by kolbix_bench as
#   Rscript gstat_simulate.R data.bin out.bin nx ny x0 y0 spacing nmax maxdist nsim
# data.bin: count, then x, y and the normal scores, as 64-bit reals; out.bin: the realizations one
# after the other, each x fastest. Prints the seconds krige took.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "gstat_common.R"))
data <- data.frame(read_columns(a[1], c("x", "y", "v")))
nx <- as.integer(a[3]); ny <- as.integer(a[4])
x0 <- as.double(a[5]); y0 <- as.double(a[6]); spacing <- as.double(a[7])
nmax <- as.integer(a[8]); maxdist <- as.double(a[9]); nsim <- as.integer(a[10])

coordinates(data) <- ~x + y
nodes <- expand.grid(x = x0 + (seq_len(nx) - 1) * spacing, y = y0 + (seq_len(ny) - 1) * spacing)
coordinates(nodes) <- ~x + y
# The benchmark's model of the scores: nugget 0.1, a spherical structure (0.5, range 150) and an
# exponential one (0.4, practical range 400). gstat's exponential range is a third of it.
model <- vgm(0.5, "Sph", 150, add.to = vgm(0.4, "Exp", 400 / 3, nugget = 0.1))
set.seed(69069)
seconds <- system.time(
  s <- krige(v ~ 1, data, nodes, model = model, beta = 0, nmax = nmax, maxdist = maxdist,
             nsim = nsim, debug.level = 0)
)[["elapsed"]]
con <- file(a[2], "wb")
for (k in seq_len(nsim)) writeBin(as.double(s[[paste0("sim", k)]]), con)
close(con)
cat(sprintf("%.6f\n", seconds))
