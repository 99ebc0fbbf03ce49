"""Module start-up, registration and the conduct shared by every function at the boundary."""

import concurrent.futures
import gc
import importlib
import inspect
import multiprocessing
import pickle
import subprocess
import sys
import textwrap

import pytest

import tarvel_osgrim
from tarvel_osgrim import _tarvel_osgrim as ext

# Registration order of every name the module can hold.
ALL_NAMES = [
    "validate_dataframe",
    "compare_drift",
    "validate_and_compare",
    "belief_report",
    "causal_guardrail",
    "detect_temporal_issues",
    "emit_report_json",
    "parse_report_json",
    "make_audit_event",
    "apply_policy",
    "OsgrimReport",
    "InductionRiskReport",
    "BeliefReport",
    "CausalGuardrailReport",
    "StreamingValidator",
    "LineageBuilder",
    "LineageGraph",
    "AuditEvent",
    "PolicyResult",
    "__version__",
    "__rust_crate_version__",
]


def test_versions():
    assert ext.__version__ == "0.1.0"
    assert ext.__rust_crate_version__ == "0.1.1"
    assert tarvel_osgrim.__version__ == "0.1.0"


def test_all_lists_every_registered_name_in_registration_order():
    # Every function and class is built: all 21 names, none missing, none extra.
    assert ext.__all__ == ALL_NAMES


def test_package_reexports_the_module():
    assert tarvel_osgrim.__all__ == ext.__all__
    for name in ext.__all__:
        assert getattr(tarvel_osgrim, name) is getattr(ext, name)


def test_module_holds_only_its_own_names():
    own = {name for name in vars(ext) if not name.startswith("__")}
    assert own == {name for name in ext.__all__ if not name.startswith("__")}
    assert ext.__doc__ == ""


def test_reimport_yields_the_same_module_object():
    first = sys.modules.pop("tarvel_osgrim._tarvel_osgrim")
    try:
        second = importlib.import_module("tarvel_osgrim._tarvel_osgrim")
        assert second is first
        assert importlib.reload(second) is first
        assert second.__all__ == first.__all__
        # Registration ran once: no name was appended twice.
        assert len(set(second.__all__)) == len(second.__all__)
    finally:
        sys.modules["tarvel_osgrim._tarvel_osgrim"] = first


def _run_isolated(code):
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=120,
    )


@pytest.mark.parametrize("main_first", [True, False])
def test_second_interpreter_is_refused(main_first):
    pytest.importorskip("_xxsubinterpreters")
    # In a child process, so that a crash could not take the test run down with it.
    result = _run_isolated(
        f"""
        import _xxsubinterpreters as si
        main_first = {main_first}
        if main_first:
            import tarvel_osgrim
        sub = si.create()
        try:
            si.run_string(sub, "import tarvel_osgrim")
            print("sub: imported")
        except si.RunFailedError as e:
            print("sub:", e)
        if not main_first:
            try:
                import tarvel_osgrim
                print("main: imported")
            except ImportError as e:
                print("main: ImportError", e)
        """
    )
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    if main_first:
        assert lines[0].startswith("sub: ") and "ImportError" in lines[0]
        assert "interpreters" in lines[0]
    else:
        if not lines[0] == "sub: imported":
            # Newer interpreters refuse single-phase modules in isolated sub-interpreters
            # themselves, before the module's own check can run.
            pytest.skip("the interpreter itself refuses the module in sub-interpreters")
        assert lines == [
            "sub: imported",
            "main: ImportError _tarvel_osgrim does not support sub-interpreters: it was "
            "first imported by another interpreter of this process",
        ]


def test_class_is_named_after_the_package_and_has_no_constructor():
    cls = ext.OsgrimReport
    assert repr(cls) == "<class 'tarvel_osgrim.OsgrimReport'>"
    assert cls.__module__ == "tarvel_osgrim"
    assert cls.__doc__ is None
    with pytest.raises(TypeError, match=r"^No constructor defined for OsgrimReport$"):
        cls()
    with pytest.raises(TypeError, match=r"^No constructor defined for OsgrimReport$"):
        cls(1, key=2)


@pytest.mark.parametrize(
    "action, error, message",
    [
        (
            lambda: ext.OsgrimReport.to_json(5),
            TypeError,
            "descriptor 'to_json' for 'tarvel_osgrim.OsgrimReport' objects doesn't apply to a "
            "'int' object",
        ),
        (
            lambda: setattr(ext.validate_dataframe({}), "n_rows", 3),
            AttributeError,
            "attribute 'n_rows' of 'tarvel_osgrim.OsgrimReport' objects is not writable",
        ),
        (
            lambda: ext.StreamingValidator.ingest_chunk(5, {}),
            TypeError,
            "descriptor 'ingest_chunk' for 'tarvel_osgrim.StreamingValidator' objects doesn't "
            "apply to a 'int' object",
        ),
    ],
)
def test_interpreter_messages_name_the_package_type(action, error, message):
    with pytest.raises(error) as info:
        action()
    assert str(info.value) == message


def test_failure_class_is_outside_exception():
    # A broken invariant inside a call surfaces as this class; it must not be swallowed by
    # `except Exception`. The class is deliberately no module attribute, so find it by name.
    panic = [
        obj
        for obj in gc.get_objects()
        if isinstance(obj, type)
        and obj.__module__ == "tarvel_osgrim"
        and obj.__name__ == "PanicException"
    ]
    assert len(panic) == 1
    assert issubclass(panic[0], BaseException)
    assert not issubclass(panic[0], Exception)
    assert not hasattr(ext, "PanicException")


@pytest.mark.parametrize(
    "name, params",
    [
        (
            "validate_dataframe",
            [("data", inspect.Parameter.empty), ("label", "dataset"), ("options", None)],
        ),
        ("emit_report_json", [("report", inspect.Parameter.empty)]),
        ("parse_report_json", [("json", inspect.Parameter.empty)]),
    ],
)
def test_function_signatures(name, params):
    fn = getattr(ext, name)
    sig = inspect.signature(fn)
    assert [(p.name, p.default) for p in sig.parameters.values()] == params
    for p in sig.parameters.values():
        assert p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD
    if name != "validate_dataframe":
        assert not fn.__doc__


# The text signature of every function; the functions listed without a docstring have none
# of their own (the others' texts are pinned where each function is tested).
@pytest.mark.parametrize(
    "name, text_signature, has_doc",
    [
        ("validate_dataframe", '(data, label="dataset", options=None)', True),
        ("compare_drift", "(train, test, drift_config=None)", True),
        (
            "validate_and_compare",
            '(train, test, label="dataset", options=None, drift_config=None)',
            True,
        ),
        ("belief_report", "(report, model=None)", False),
        (
            "causal_guardrail",
            "(data, target_column=None, causal_config=None, label_text=None, "
            "interpret_model_explanation_as_causal=False)",
            False,
        ),
        ("detect_temporal_issues", "(data, time_col, config=None)", False),
        ("emit_report_json", "(report)", False),
        ("parse_report_json", "(json)", False),
        ("make_audit_event", "(run_label, seq, kind, subject_id, note)", True),
        ("apply_policy", "(report, policy)", True),
    ],
)
def test_text_signatures(name, text_signature, has_doc):
    fn = getattr(ext, name)
    assert fn.__text_signature__ == text_signature
    assert bool(fn.__doc__) is has_doc
    kinds = {p.kind for p in inspect.signature(fn).parameters.values()}
    assert kinds == {inspect.Parameter.POSITIONAL_OR_KEYWORD}


# Classes with a constructor carry only its text signature; the others cannot be called.
@pytest.mark.parametrize(
    "name, text_signature",
    [
        ("OsgrimReport", None),
        ("InductionRiskReport", None),
        ("BeliefReport", None),
        ("CausalGuardrailReport", None),
        ("StreamingValidator", '(label="dataset", config=None)'),
        ("LineageBuilder", "(run_label)"),
        ("LineageGraph", None),
        ("AuditEvent", None),
        ("PolicyResult", None),
    ],
)
def test_class_constructors(name, text_signature):
    cls = getattr(ext, name)
    assert repr(cls) == f"<class 'tarvel_osgrim.{name}'>"
    assert not cls.__doc__
    if text_signature is None:
        with pytest.raises(TypeError, match=f"^No constructor defined for {name}$"):
            cls()
    else:
        assert cls.__text_signature__ == text_signature


def test_validate_dataframe_docstring():
    assert ext.validate_dataframe.__doc__ == (
        "Validate a single DataFrame.\n"
        "\n"
        "`data`        \u2014 dict mapping column name to numpy array (f64/i64/bool/f32/i32)\n"
        "                or Python list (float/int/str/bool).\n"
        "`label`       \u2014 dataset label that lands in the report (default \"dataset\").\n"
        "`options`     \u2014 optional dict of ValidateOptions overrides (e.g.\n"
        "                `{\"null_masks\": {\"col\": [3, 7, 12]}}`)."
    )
    assert ext.validate_dataframe.__text_signature__ == '(data, label="dataset", options=None)'


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((), {}, "parse_report_json() missing 1 required positional argument: 'json'"),
        (("{}", "x"), {}, "parse_report_json() takes 1 positional argument but 2 were given"),
        (("{}",), {"json": "{}"}, "parse_report_json() got multiple values for argument 'json'"),
        ((), {"text": "{}"}, "parse_report_json() got an unexpected keyword argument 'text'"),
    ],
)
def test_argument_binding_errors(args, kwargs, message):
    # The one-parameter form of the binder's texts; validate_dataframe's tests cover the rest.
    with pytest.raises(TypeError) as info:
        ext.parse_report_json(*args, **kwargs)
    assert str(info.value) == message


@pytest.mark.parametrize("name", [n for n in ext.__all__ if not n.startswith("__")])
def test_functions_and_classes_pickle_by_name(name):
    obj = getattr(ext, name)
    assert obj.__module__ == "tarvel_osgrim"
    assert pickle.loads(pickle.dumps(obj)) is obj


def _codes_in_worker(validate, frame):
    return validate(frame).finding_codes()


def test_process_pool_runs_a_module_function():
    # A spawned worker is a fresh interpreter: it finds the function by its module and name.
    frame = {"x": [1.0, None, None, 4.0], "k": ["a", "a", "b", "b"]}
    expected = ext.validate_dataframe(frame).finding_codes()
    assert expected
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(max_workers=1, mp_context=context) as pool:
        codes = pool.submit(_codes_in_worker, tarvel_osgrim.validate_dataframe, frame).result(120)
    assert codes == expected
