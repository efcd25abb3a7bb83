#pragma once // placeholder: filled by its unit's work
