# What the gstat peer scripts share, source()d by each from beside it: sp and gstat loaded
# quietly, the command line in `a`, reading the benchmark's data file and writing the results, and
# the timing of the peer call.
suppressPackageStartupMessages({
  library(sp)
  library(gstat)
})
a <- commandArgs(trailingOnly = TRUE)

# The columns of a file written by the benchmark (bench/rscript.h): the count, then each of the
# `columns` columns as 64-bit reals. A list of the columns, named as given.
read_columns <- function(file, columns) {
  con <- file(file, "rb")
  on.exit(close(con))
  n <- readBin(con, "double", 1)
  sapply(columns, function(column) readBin(con, "double", n), simplify = FALSE)
}

# Writes each argument in turn to `file`, as 64-bit reals.
write_reals <- function(file, ...) {
  con <- file(file, "wb")
  on.exit(close(con))
  for (part in list(...)) writeBin(as.double(part), con)
}

# The seconds `expr` took, evaluated in the caller's frame (so that its assignments stay there).
elapsed <- function(expr) system.time(expr)[["elapsed"]]
