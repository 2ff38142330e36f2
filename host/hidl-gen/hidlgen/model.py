"""The types, methods and interfaces of a parsed HIDL package."""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class ScalarType:
    name: str  # the HIDL and C++ name, e.g. "int32_t"
    size: int
    signed: bool
    integral: bool = True

    @property
    def align(self):
        return self.size

    def minimum(self):
        return -(1 << (self.size * 8 - 1)) if self.signed else 0

    def maximum(self):
        bits = self.size * 8 - (1 if self.signed else 0)
        return (1 << bits) - 1


SCALARS = {
    "bool": ScalarType("bool", 1, False, integral=False),
    "int8_t": ScalarType("int8_t", 1, True),
    "uint8_t": ScalarType("uint8_t", 1, False),
    "int16_t": ScalarType("int16_t", 2, True),
    "uint16_t": ScalarType("uint16_t", 2, False),
    "int32_t": ScalarType("int32_t", 4, True),
    "uint32_t": ScalarType("uint32_t", 4, False),
    "int64_t": ScalarType("int64_t", 8, True),
    "uint64_t": ScalarType("uint64_t", 8, False),
    "float": ScalarType("float", 4, True, integral=False),
    "double": ScalarType("double", 8, True, integral=False),
}


@dataclass
class Enumerator:
    name: str
    value: int
    line: int


@dataclass
class EnumType:
    name: str
    underlying: ScalarType
    enumerators: list
    path: str
    line: int

    @property
    def size(self):
        return self.underlying.size

    @property
    def align(self):
        return self.underlying.align


@dataclass
class Field:
    name: str
    type: object
    line: int
    offset: int = 0


@dataclass
class StructType:
    name: str
    fields: list
    path: str
    line: int
    size: int = 0
    align: int = 1

    def lay_out(self):
        """Natural alignment, as hidl-gen lays out a struct of fixed-size fields."""
        offset = 0
        align = 1
        for f in self.fields:
            offset = (offset + f.type.align - 1) // f.type.align * f.type.align
            f.offset = offset
            offset += f.type.size
            align = max(align, f.type.align)
        self.align = align
        self.size = (offset + align - 1) // align * align


@dataclass(frozen=True)
class StringType:
    pass


@dataclass(frozen=True)
class HandleType:
    pass


@dataclass(frozen=True)
class VecType:
    element: object


@dataclass(frozen=True)
class ArrayType:
    element: object
    count: int

    @property
    def size(self):
        return self.element.size * self.count

    @property
    def align(self):
        return self.element.align


def is_scalar_like(t):
    """Scalars and enums: passed by value and returned directly when a method has one result."""
    return isinstance(t, (ScalarType, EnumType))


def is_fixed_size(t):
    if isinstance(t, ArrayType):
        return is_fixed_size(t.element)
    return isinstance(t, (ScalarType, EnumType, StructType))


@dataclass
class Arg:
    name: str
    type: object
    line: int


@dataclass
class Method:
    name: str
    args: list
    results: list
    line: int
    code: int = 0

    @property
    def returns_directly(self):
        return len(self.results) == 1 and is_scalar_like(self.results[0].type)

    @property
    def uses_callback(self):
        return bool(self.results) and not self.returns_directly


@dataclass
class Interface:
    name: str
    methods: list
    path: str
    line: int
    hash: bytes = b""  # sha256 of the .hal file, as hidl-gen's hash chain holds it


@dataclass
class Package:
    name: str  # e.g. "vendor.display.config"
    version: str  # e.g. "1.0"
    types: dict = field(default_factory=dict)  # name -> EnumType or StructType, in order
    interfaces: list = field(default_factory=list)

    @property
    def fqname(self):
        return f"{self.name}@{self.version}"

    @property
    def namespace(self):
        major, minor = self.version.split(".")
        return self.name.split(".") + [f"V{major}_{minor}"]

    @property
    def include_dir(self):
        return "/".join(self.name.split(".") + [self.version])
