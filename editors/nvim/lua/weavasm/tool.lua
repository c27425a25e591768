-- Running weavasm without blocking the editor, and reading its JSON.
local M = {}

--- The JSON contract this plugin reads (the tool's "version").
M.version = 1

local function text_of(lines)
  local kept = {}
  for _, l in ipairs(lines or {}) do
    if l ~= '' then
      table.insert(kept, l)
    end
  end
  return table.concat(kept, '\n')
end

--- Runs `argv` in `cwd`; calls done(data) with the decoded JSON, or
--- done(nil, message) with one message for the user.
function M.run(argv, cwd, done)
  local out, err = {}, {}
  local ok, id = pcall(vim.fn.jobstart, argv, {
    cwd = cwd,
    stdout_buffered = true,
    stderr_buffered = true,
    on_stdout = function(_, data)
      out = data
    end,
    on_stderr = function(_, data)
      err = data
    end,
    on_exit = function(_, code)
      vim.schedule(function()
        if code ~= 0 then
          local said = text_of(err)
          return done(nil, said ~= '' and said or ('weavasm: exit status ' .. code))
        end
        local decoded, data = pcall(vim.fn.json_decode, table.concat(out, '\n'))
        if not decoded or type(data) ~= 'table' then
          return done(nil, 'weavasm: its output is not JSON')
        end
        if data.version ~= M.version then
          return done(nil, 'weavasm: JSON version ' .. tostring(data.version) .. ', this plugin reads ' .. M.version)
        end
        done(data)
      end)
    end,
  })
  if not ok or id <= 0 then
    done(nil, 'weavasm: cannot run ' .. argv[1])
  end
end

--- A JSON null, as json_decode gives it.
function M.is_null(v)
  return v == nil or v == vim.NIL
end

return M
