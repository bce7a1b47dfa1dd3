-- Loaded by tolua++ before it reads a package: the nil-self errors of renamed functions and
-- variables name them as scripts do ("Key", not the C function behind it).
local luaNames = {}

function preprocess_hook(p)
    for cname, lname in string.gmatch(p.code, "([%w_]+)%s*@%s*([%w_]+)") do
        luaNames[cname] = lname
    end
end

-- Every message tolua++ writes has at most one name in it.
function output_error_hook(format, name)
    if name == nil then
        return format
    end
    return string.format(format, luaNames[name] or name)
end
