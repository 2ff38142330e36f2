"""How HIDL types and values are spelled in the generated C++."""

from . import model

HW = "::android::hardware"


class CppNames:
    def __init__(self, package):
        self.package = package
        self.ns = "::" + "::".join(package.namespace)

    def type(self, t):
        if isinstance(t, model.ScalarType):
            return t.name
        if isinstance(t, (model.EnumType, model.StructType)):
            return f"{self.ns}::{t.name}"
        if isinstance(t, model.StringType):
            return f"{HW}::hidl_string"
        if isinstance(t, model.HandleType):
            return f"{HW}::hidl_handle"
        if isinstance(t, model.VecType):
            return f"{HW}::hidl_vec<{self.type(t.element)}>"
        if isinstance(t, model.ArrayType):
            return f"{HW}::hidl_array<{self.type(t.element)}, {t.count}>"
        raise AssertionError(f"no C++ name for {t}")

    def argument(self, t):
        """Scalars and enums by value, everything else by const reference."""
        spelled = self.type(t)
        return spelled if model.is_scalar_like(t) else f"const {spelled}&"

    def parameters(self, args):
        return ", ".join(f"{self.argument(a.type)} {a.name}" for a in args)

    def callback_type(self, method):
        return f"std::function<void({self.parameters(method.results)})>"

    def return_type(self, method):
        if method.returns_directly:
            return f"{HW}::Return<{self.type(method.results[0].type)}>"
        return f"{HW}::Return<void>"

    def method_parameters(self, method):
        params = [f"{self.argument(a.type)} {a.name}" for a in method.args]
        if method.uses_callback:
            params.append(f"{method.name}_cb _hidl_cb")
        return ", ".join(params)


def integer_literal(value, underlying):
    """A C++ literal of the value that has the underlying type's signedness, INT_MIN forms too."""
    suffix = "" if underlying.signed else "u"
    if underlying.size == 8:
        suffix += "ll"
    if value == underlying.minimum() and underlying.signed and value < 0:
        return f"({value + 1}{suffix} - 1)"
    return f"{value}{suffix}"
