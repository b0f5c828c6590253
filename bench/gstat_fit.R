# The peer side of FitVersusGstat: R's gstat fit.variogram() of a nugget, a spherical and an
# exponential structure to the experimental variogram the benchmark passes, timed inside R (the
# data read and the package load not counted). Called by kolbix_bench as
#   Rscript gstat_fit.R variogram.bin out.bin method reps nugget sph_psill sph_range exp_psill exp_range
# variogram.bin: count, then the bins' pair counts, mean distances and values as 64-bit reals, one
# omnidirectional variogram. method: gstat's fit.method. The ranges are gstat's (the exponential's
# is a third of its practical range). out.bin: the fitted nugget, spherical psill and range,
# exponential psill and range, then gstat's SSErr and its singular flag. Prints the seconds of one
# fit.variogram(), the mean of reps calls.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "gstat_common.R"))
b <- read_columns(a[1], c("np", "dist", "gamma"))
method <- as.integer(a[3]); reps <- as.integer(a[4]); p <- as.double(a[5:9])

sample <- data.frame(np = b$np, dist = b$dist, gamma = b$gamma, dir.hor = 0, dir.ver = 0,
                     id = factor("var1"))
class(sample) <- c("gstatVariogram", "data.frame")
start <- vgm(p[2], "Sph", p[3], nugget = p[1], add.to = vgm(p[4], "Exp", p[5]))
seconds <- elapsed(
  for (r in seq_len(reps)) fit <- suppressWarnings(fit.variogram(sample, start, fit.method = method))
) / reps
row <- function(model) which(as.character(fit$model) == model)
write_reals(a[2], fit$psill[row("Nug")], fit$psill[row("Sph")], fit$range[row("Sph")],
            fit$psill[row("Exp")], fit$range[row("Exp")], attr(fit, "SSErr"),
            attr(fit, "singular"))
cat(sprintf("%.9f\n", seconds))
