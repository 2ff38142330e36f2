#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace displayoutputctl {

// The AIDL types that IDisplayOutputManager uses for parameters and results.
enum class AidlType { Void, Boolean, Int, IntArray, String };

struct Parameter {
    std::string name;
    AidlType type = AidlType::Int;
};

struct Operation {
    std::string name;
    uint32_t code = 0;
    std::vector<Parameter> params;
    AidlType result = AidlType::Void;
};

// The operations of IDisplayOutputManager in transaction-code order, taken from the description
// that the AIDL generator writes next to the stubs, so the tool never keeps a list of its own.
const std::vector<Operation>& operations();

// Null when no operation has that name or code.
const Operation* findOperation(std::string_view name);
const Operation* findOperation(uint32_t code);

// The meta transactions that every generated stub answers.
uint32_t interfaceVersionCode();
uint32_t interfaceHashCode();

// "vendor.display.output.IDisplayOutputManager" and the name it is registered under, with
// "/default" after it.
const std::string& interfaceDescriptor();
const std::string& instanceName();

// The AIDL spelling: "int", "boolean", "int[]", "void", "String".
std::string_view aidlTypeName(AidlType type);

}  // namespace displayoutputctl
