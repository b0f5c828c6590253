# Type stubs of the compiled module subs (names, arguments and return types; the docstrings are
# in the module itself: help(subs.krige_grid)).
import os
from typing import Literal, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

ArrayLike = npt.ArrayLike
FloatArray = npt.NDArray[np.float64]
StructureTypeName = Literal["spherical", "exponential", "gaussian", "power", "hole_effect"]
Window = Sequence[Union[Tuple[Optional[int], Optional[int]], slice]]

class Structure:
    def __init__(
        self,
        *,
        type: Union[str, int],
        contribution: float,
        ranges: Union[float, Tuple[float, float, float], ArrayLike],
        angles: Union[Tuple[float, float, float], ArrayLike] = (0.0, 0.0, 0.0),
    ) -> None: ...
    @property
    def type(self) -> StructureTypeName: ...
    @property
    def type_number(self) -> int: ...
    @property
    def contribution(self) -> float: ...
    @property
    def ranges(self) -> Tuple[float, float, float]: ...
    @property
    def angles(self) -> Tuple[float, float, float]: ...
    def __eq__(self, other: object) -> bool: ...

class VariogramLine:
    @property
    def lag_number(self) -> npt.NDArray[np.int32]: ...
    @property
    def distance(self) -> FloatArray: ...
    @property
    def variogram(self) -> FloatArray: ...
    @property
    def covariance(self) -> FloatArray: ...
    @property
    def correlation(self) -> FloatArray: ...
    def __len__(self) -> int: ...

class Model:
    def __init__(self, *, nugget: float = 0.0, structures: Sequence[Structure] = ...) -> None: ...
    @property
    def nugget(self) -> float: ...
    @property
    def structures(self) -> list[Structure]: ...
    @property
    def sill(self) -> float: ...
    @overload
    def covariance(self, h: Sequence[float]) -> float: ...
    @overload
    def covariance(self, h: ArrayLike) -> FloatArray: ...
    @overload
    def variogram(self, h: Sequence[float]) -> float: ...
    @overload
    def variogram(self, h: ArrayLike) -> FloatArray: ...
    def variogram_line(self, azimuth: float, dip: float, lag: float, nlag: int) -> VariogramLine: ...

class NeighbourSearch:
    def __init__(
        self,
        xyz: ArrayLike,
        *,
        radius: float,
        angles: Union[Tuple[float, float, float], ArrayLike] = (0.0, 0.0, 0.0),
        ratios: Union[Tuple[float, float], ArrayLike] = (1.0, 1.0),
        per_octant: int = 0,
    ) -> None: ...
    def __len__(self) -> int: ...
    @property
    def size(self) -> int: ...
    @property
    def xyz(self) -> FloatArray: ...
    @property
    def radius(self) -> float: ...
    @property
    def angles(self) -> Tuple[float, float, float]: ...
    @property
    def ratios(self) -> Tuple[float, float]: ...
    @property
    def per_octant(self) -> int: ...
    def find(
        self, location: ArrayLike, max_count: int = -1
    ) -> Tuple[npt.NDArray[np.int64], FloatArray]: ...

def krige_grid(
    model: Model,
    search: NeighbourSearch,
    values: ArrayLike,
    *,
    origin: ArrayLike,
    spacing: ArrayLike,
    shape: Sequence[int],
    window: Optional[Window] = None,
    kind: Literal["ordinary", "simple"] = "ordinary",
    mean: float = 0.0,
    min_data: int = 1,
    max_data: int = 16,
    threads: int = 0,
    duplicates: Literal["refuse", "merge"] = "refuse",
) -> Tuple[FloatArray, FloatArray]: ...
@overload
def krige_points(
    model: Model,
    search: NeighbourSearch,
    values: ArrayLike,
    locations: ArrayLike,
    *,
    kind: Literal["ordinary", "simple"] = "ordinary",
    mean: float = 0.0,
    min_data: int = 1,
    max_data: int = 16,
    threads: int = 0,
    return_weights: Literal[False] = False,
    duplicates: Literal["refuse", "merge"] = "refuse",
) -> Tuple[FloatArray, FloatArray]: ...
@overload
def krige_points(
    model: Model,
    search: NeighbourSearch,
    values: ArrayLike,
    locations: ArrayLike,
    *,
    kind: Literal["ordinary", "simple"] = "ordinary",
    mean: float = 0.0,
    min_data: int = 1,
    max_data: int = 16,
    threads: int = 0,
    return_weights: Literal[True],
    duplicates: Literal["refuse", "merge"] = "refuse",
) -> Tuple[FloatArray, FloatArray, npt.NDArray[np.int64], FloatArray]: ...
def _time_krige_grid(
    model: Model,
    search: NeighbourSearch,
    values: ArrayLike,
    *,
    origin: ArrayLike,
    spacing: ArrayLike,
    shape: Sequence[int],
    window: Optional[Window] = None,
    kind: Literal["ordinary", "simple"] = "ordinary",
    mean: float = 0.0,
    min_data: int = 1,
    max_data: int = 16,
    threads: int = 0,
    duplicates: Literal["refuse", "merge"] = "refuse",
) -> float: ...

TailName = Literal["constant", "linear", "power", "hyperbolic"]

class NormalScores:
    def __init__(
        self,
        values: ArrayLike,
        weights: Optional[ArrayLike] = None,
        *,
        trim_min: float = -1.0e21,
        trim_max: float = 1.0e21,
    ) -> None: ...
    @property
    def scores(self) -> FloatArray: ...
    @property
    def probabilities(self) -> FloatArray: ...
    @property
    def table_values(self) -> FloatArray: ...
    @property
    def table_scores(self) -> FloatArray: ...
    @overload
    def forward(self, values: float) -> float: ...
    @overload
    def forward(self, values: ArrayLike) -> FloatArray: ...
    @overload
    def back(
        self,
        scores: float,
        *,
        value_min: float,
        value_max: float,
        lower_tail: Literal["constant", "linear", "power"] = "linear",
        lower_parameter: float = 1.0,
        upper_tail: TailName = "linear",
        upper_parameter: float = 1.0,
    ) -> float: ...
    @overload
    def back(
        self,
        scores: ArrayLike,
        *,
        value_min: float,
        value_max: float,
        lower_tail: Literal["constant", "linear", "power"] = "linear",
        lower_parameter: float = 1.0,
        upper_tail: TailName = "linear",
        upper_parameter: float = 1.0,
    ) -> FloatArray: ...

@overload
def gcum(z: float) -> float: ...
@overload
def gcum(z: ArrayLike) -> FloatArray: ...
@overload
def gauinv(p: float) -> float: ...
@overload
def gauinv(p: ArrayLike) -> FloatArray: ...

class ParameterFileError(ValueError):
    line: int

class Direction:
    @property
    def azimuth(self) -> float: ...
    @property
    def dip(self) -> float: ...
    @property
    def lag(self) -> float: ...
    @property
    def offset(self) -> Tuple[float, float, float]: ...

class ParameterFile:
    @property
    def table_file(self) -> str: ...
    @property
    def nlag(self) -> int: ...
    @property
    def directions(self) -> list[Direction]: ...
    @property
    def model(self) -> Model: ...

def read_parameter_file(path: Union[str, os.PathLike[str]]) -> ParameterFile: ...
def parse_parameter_file(text: str, name: str = "parameter file") -> ParameterFile: ...

VariogramMeasureName = Literal[
    "semivariogram", "robust", "covariance", "correlogram", "cross_semivariogram"
]
# (azimuth, dip, azimuth_tolerance, dip_tolerance, horizontal_bandwidth, vertical_bandwidth), or a
# prefix of it, or a dict with any of those keys.
VariogramDirectionLike = Union[Sequence[float], dict[str, float]]

class ExperimentalVariogram:
    @property
    def measure(self) -> VariogramMeasureName: ...
    @property
    def pairs(self) -> npt.NDArray[np.int64]: ...
    @property
    def distance(self) -> FloatArray: ...
    @property
    def value(self) -> FloatArray: ...
    @property
    def tail_mean(self) -> FloatArray: ...
    @property
    def head_mean(self) -> FloatArray: ...
    @property
    def shape(self) -> Tuple[int, int]: ...

def experimental_variogram(
    xyz: ArrayLike,
    values: ArrayLike,
    *,
    directions: Union[None, VariogramDirectionLike, Sequence[VariogramDirectionLike]] = None,
    nlag: Optional[int] = None,
    lag: Optional[float] = None,
    lag_tolerance: Optional[float] = None,
    edges: Optional[ArrayLike] = None,
    measure: VariogramMeasureName = "semivariogram",
    second_values: Optional[ArrayLike] = None,
    threads: int = 0,
) -> ExperimentalVariogram: ...
def experimental_variogram_grid(
    values: ArrayLike,
    *,
    spacing: ArrayLike,
    steps: Optional[Sequence[Sequence[int]]] = None,
    nlag: int,
    measure: VariogramMeasureName = "semivariogram",
    second_values: Optional[ArrayLike] = None,
    threads: int = 0,
) -> ExperimentalVariogram: ...

FitWeightingName = Literal[
    "none", "pairs", "pairs_over_distance_squared", "pairs_over_model_squared"
]
# Keys of free= and bounds=: "nugget" or "structures[k].<field>", the field one of contribution,
# range_major, range_minor, range_vertical, azimuth, dip, rake.
ParameterName = str

class FitResult:
    @property
    def model(self) -> Model: ...
    @property
    def weighted_sum_of_squares(self) -> float: ...
    @property
    def bins(self) -> int: ...
    @property
    def starts(self) -> int: ...
    @property
    def best_start(self) -> int: ...
    @property
    def iterations(self) -> int: ...
    @property
    def evaluations(self) -> int: ...
    @property
    def converged(self) -> bool: ...
    @property
    def reason(self) -> str: ...
    @property
    def at_bounds(self) -> list[str]: ...

def fit_model(
    variogram: ExperimentalVariogram,
    directions: Union[None, VariogramDirectionLike, Sequence[VariogramDirectionLike]],
    start: Model,
    *,
    free: Optional[dict[ParameterName, bool]] = None,
    bounds: Optional[dict[ParameterName, Tuple[Optional[float], Optional[float]]]] = None,
    weighting: FitWeightingName = "pairs",
    max_iterations: int = 200,
    spread_starts: bool = True,
) -> FitResult: ...

class CrossValidation:
    @property
    def values(self) -> FloatArray: ...
    @property
    def estimate(self) -> FloatArray: ...
    @property
    def variance(self) -> FloatArray: ...
    @property
    def error(self) -> FloatArray: ...
    @property
    def standardised_error(self) -> FloatArray: ...
    @property
    def fold(self) -> npt.NDArray[np.int64]: ...
    @property
    def summary(self) -> dict[str, Union[int, float]]: ...

def cross_validate(
    model: Model,
    search: NeighbourSearch,
    values: ArrayLike,
    *,
    folds: int = 0,
    seed: int = 0,
    kind: Literal["ordinary", "simple"] = "ordinary",
    mean: float = 0.0,
    min_data: int = 1,
    max_data: int = 16,
    threads: int = 0,
    duplicates: Literal["refuse", "merge"] = "refuse",
) -> CrossValidation: ...
